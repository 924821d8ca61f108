// The template package's download and installation against a loopback HTTP
// server serving archives the tests build.
#include "apps/Astrel/TemplatePackageDownload.h"

#include "apps/Astrel/TemplateChooserController.h"
#include "platform/base/ZUVUserDefaults.h"

#include "network/SimpleHTTPServer.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// An archive of named entries; a link entry when its contents begin with "->".
std::string archiveBytes(const Entries &entries, const std::string &path) {
    // APPEND_STATUS_CREATE starts the file afresh, so a test can build several archives at the
    // same path one after another, each replacing the last.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto &[name, contents] : entries) {
        zip_fileinfo info{};
        const bool link = contents.starts_with("->");
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes: 0120777 is a
        // symbolic link, 0100644 a regular file. Readers take these bits as a mode only because
        // the entry is also marked as made on Unix below.
        info.external_fa = uLong(link ? 0120777 : 0100644) << 16;
        // A link entry stores its target as its data, so "->/etc" is written as a link whose
        // contents are "/etc".
        const std::string bytes = link ? contents.substr(2) : contents;
        zipOpenNewFileInZip4(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                             3 << 8 /* made on Unix */, 0);
        zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, without which the file is no readable archive, so the
    // bytes are read back only afterwards.
    zipClose(zip, nullptr);
    return zuv::test::readFile(path);
}

// Keeps every request's connection so that the test writes the answer itself.
class RawServer : public SimpleHTTPServerDelegate {
  public:
    void serverProcessURL(SimpleHTTPServer &server, const std::string &url,
                          const SimpleHTTPConnection::Ptr &c) override {
        urls.push_back(url);
        connection = c;
        // With no body set the request stays open and unanswered, and the test plays the server
        // through send(). With one set, the reply goes out here and the test need not touch the
        // connection.
        if (body) server.replyWithStatusCode(status, {{"Content-Type", "application/zip"}}, *body);
    }
    void stopProcessing(SimpleHTTPServer &) override {}
    // Writes raw bytes, status line and headers included. The connection exists only once a
    // request has arrived, so tests first run events until it is non-null.
    void send(const std::string &bytes) {
        std::string error;
        connection->write(bytes, error);
    }

    std::vector<std::string> urls;
    SimpleHTTPConnection::Ptr connection;
    std::optional<std::string> body; // answered at once when set
    int status = 200;
};

// Fixture giving each test its own folder, a loopback server and a download whose callbacks are
// recorded. Members are built in declaration order, so the folder exists before the download takes
// a path from it, and it is destroyed after both server and download.
class TemplatePackage : public ::testing::Test {
  protected:
    TemplatePackage() {
        if (const char *tmp = std::getenv("TMPDIR")) savedTmp_ = tmp;
        fs::create_directories(folder.file("tmp"));
        // TMPDIR points into the test's folder so that whatever the download leaves behind can be
        // listed. This runs after the members are constructed, so it affects only temporary paths
        // looked up later.
        setenv("TMPDIR", folder.file("tmp").c_str(), 1);
        download.onStatus = [this](const std::string &text) { statuses.push_back(text); };
        download.onInstalled = [this] { ++installed; };
        download.onFailed = [this] { ++failed; };
    }
    ~TemplatePackage() override {
        // An empty saved value means TMPDIR was unset or empty before; both cases end with it
        // unset.
        if (savedTmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", savedTmp_.c_str(), 1);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server.boundPort()) + "/downloads/TemplatePackage.zip"; }
    // Waits for an outcome callback and for the download to stop running. The counters are not
    // reset here, so a test that checks several runs clears them itself before each one.
    bool ended() {
        return zuv::guitest::runEventsUntil([this] { return installed + failed > 0 && !download.isRunning(); });
    }
    std::string parent() const { return folder.file("Support"); }
    // Lists everything below a path, relative to it. A missing folder yields the end iterator
    // through the error code, so an empty result means either missing or empty. Sorting is needed
    // because directory iteration has no defined order.
    std::vector<std::string> entries(const std::string &path) const {
        std::vector<std::string> names;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(path, error); it != fs::recursive_directory_iterator(); ++it)
            names.push_back(fs::relative(it->path(), path).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string archive(const Entries &e) { return archiveBytes(e, folder.file("built.zip")); }

    zuv::test::TempFolder folder;
    std::shared_ptr<RawServer> http = std::make_shared<RawServer>();
    // Port 0 lets the system choose a free port; url() asks the server which one it got.
    SimpleHTTPServer server{0, http};
    TemplatePackageDownload download{folder.file("Support") + "/Template Package"};
    std::vector<std::string> statuses;
    int installed = 0, failed = 0;
    // Two real files plus resource fork entries in both places they can occur, beside the package
    // folder and inside it. A correct installation contains only the first two.
    const Entries package{{"Template Package/Lower Thirds/Strap.jscomposition/config.xml", "<config/>"},
                          {"Template Package/Lower Thirds/Strap.jscomposition/info.txt", "A strap"},
                          {"__MACOSX/Template Package/._Lower Thirds", "resource fork"},
                          {"Template Package/__MACOSX/._x", "resource fork"}};

  private:
    std::string savedTmp_;
};

// A size of -1 stands for an unknown length and gives a byte count. Percentages round down: 2 of 3
// is 66.7 and shows 66, and 4999999999 of 5000000000 shows 99, so 100 appears only when everything
// has arrived. The large values also exceed 32 bits.
TEST(TemplatePackageText, ProgressIsCountedOrTruncatedPercent) {
    const struct {
        int64_t bytes, size;
        const char *text;
    } cases[] = {{1, 3, "Downloading (33%)"},          {2, 3, "Downloading (66%)"},
                 {3, 3, "Downloading (100%)"},         {7, -1, "Downloading (7 bytes)"},
                 {5000000000, -1, "Downloading (5000000000 bytes)"},
                 {4999999999, 5000000000, "Downloading (99%)"}};
    for (const auto &c : cases) EXPECT_EQ(TemplatePackageDownload::progressText(c.bytes, c.size), c.text);
}

TEST_F(TemplatePackage, InstallsWithoutLengthCountingBytesAndSkipsMacOSXEntries) {
    const std::string bytes = archive(package);
    ASSERT_TRUE(download.start(url()));
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return http->connection != nullptr; }));
    EXPECT_EQ(http->urls, std::vector<std::string>{"/downloads/TemplatePackage.zip"});
    // A private folder of its own in the temporary folder, open to this user only.
    const std::vector<std::string> temporary = entries(folder.file("tmp"));
    // The folder and one file inside it. The folder's path is a prefix of the file's, so it sorts
    // first and temporary[0] is the folder.
    ASSERT_EQ(temporary.size(), 2u);
    struct stat status {};
    ASSERT_EQ(::stat(folder.file("tmp/" + temporary[0]).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Without a Content-Length the body ends when the connection closes. Sending 10 bytes and
    // waiting for them pins the first progress text.
    http->send("HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\n" + bytes.substr(0, 10));
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return download.receivedBytes() == 10; }));
    http->send(bytes.substr(10));
    http->connection->close();
    ASSERT_TRUE(ended());
    EXPECT_EQ(installed, 1);
    // Guarantees that the indexes counted from the end below stay at 1 or higher. The exact number
    // varies, since the rest of the archive may arrive in several pieces.
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses.front(), "");
    EXPECT_EQ(statuses[1], "Downloading (10 bytes)");
    EXPECT_EQ(statuses[statuses.size() - 3], "Downloading (" + std::to_string(bytes.size()) + " bytes)");
    EXPECT_EQ(statuses[statuses.size() - 2], "Downloaded, extracting...");
    EXPECT_EQ(statuses.back(), "Installed");
    // Covers index 1 up to the third from last: everything between the initial empty text and the
    // extracting message must be a byte count.
    for (size_t i = 1; i + 2 < statuses.size(); ++i) EXPECT_NE(statuses[i].find(" bytes)"), std::string::npos);
    EXPECT_EQ(entries(download.packagePath()),
              (std::vector<std::string>{"Lower Thirds", "Lower Thirds/Strap.jscomposition",
                                        "Lower Thirds/Strap.jscomposition/config.xml",
                                        "Lower Thirds/Strap.jscomposition/info.txt"}));
    // Listing the parent as well shows that nothing else, such as a staging folder, remains beside
    // the package.
    EXPECT_EQ(entries(parent()), (std::vector<std::string>{"Template Package", "Template Package/Lower Thirds",
                                                           "Template Package/Lower Thirds/Strap.jscomposition",
                                                           "Template Package/Lower Thirds/Strap.jscomposition/config.xml",
                                                           "Template Package/Lower Thirds/Strap.jscomposition/info.txt"}));
    EXPECT_TRUE(entries(folder.file("tmp")).empty()); // the archive went with its folder
    EXPECT_TRUE(download.isInstalled());
}

// The whole declared body, "PK!", does arrive, so the transfer itself succeeds and the failure
// comes from the contents not being an archive.
TEST_F(TemplatePackage, PercentFollowsTheDeclaredLengthAndADamagedArchiveInstallsNothing) {
    ASSERT_TRUE(download.start(url()));
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return http->connection != nullptr; }));
    http->send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nP");
    EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return !statuses.empty() && statuses.back() == "Downloading (33%)"; }));
    http->send("K");
    EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return statuses.back() == "Downloading (66%)"; }));
    EXPECT_FALSE(download.start(url())); // one at a time
    http->send("!");
    ASSERT_TRUE(ended());
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(installed, 0);
    EXPECT_EQ(statuses.back(), "Download failed!");
    // The refused second start sent no request.
    EXPECT_EQ(http->urls.size(), 1u);
    EXPECT_TRUE(entries(parent()).empty());
    EXPECT_TRUE(entries(folder.file("tmp")).empty());
    EXPECT_FALSE(download.isInstalled());
}

TEST_F(TemplatePackage, RefusedArchivesLeaveNoPackageFolder) {
    const std::string good = archive(package);
    const std::string digest =
        QCryptographicHash::hash(QByteArray::fromStdString(good), QCryptographicHash::Sha256).toHex().toStdString();
    // The first three cases begin with an acceptable entry, so a refusal must also leave nothing
    // of that entry behind. The last two serve the valid package, so there the digest or the
    // status decides.
    const struct {
        const char *what;
        Entries entries;
        std::string sha256;
        int status;
    } cases[] = {
        {"parent component", {{"Template Package/a.txt", "a"}, {"Template Package/../x", "x"}}, "", 200},
        {"absolute name", {{"Template Package/a.txt", "a"}, {"/tmp/x", "x"}}, "", 200},
        {"symbolic link", {{"Template Package/a.txt", "a"}, {"Template Package/link", "->/etc"}}, "", 200},
        {"no package folder", {{"Other/a.txt", "a"}}, "", 200},
        {"other digest", package, std::string(64, '0'), 200},
        {"not found", package, "", 404},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        installed = failed = 0;
        http->body = archive(c.entries);
        http->status = c.status;
        ASSERT_TRUE(download.start(url(), c.sha256));
        ASSERT_TRUE(ended());
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(statuses.back(), "Download failed!");
        EXPECT_FALSE(fs::exists(parent() + "/Template Package"));
        EXPECT_TRUE(entries(parent()).empty()); // no staging folder left either
        EXPECT_TRUE(entries(folder.file("tmp")).empty());
        // An entry written directly into the parent would show in the listing above; this looks
        // one level higher.
        EXPECT_FALSE(fs::exists(folder.file("x")));
    }
    // The right digest, in capitals, installs.
    installed = failed = 0;
    http->body = good;
    http->status = 200;
    ASSERT_TRUE(download.start(url(), QString::fromStdString(digest).toUpper().toStdString()));
    ASSERT_TRUE(ended());
    EXPECT_EQ(installed, 1);
    EXPECT_TRUE(download.isInstalled());
}

TEST_F(TemplatePackage, CancelledTransferReportsNothingAndAFreshOneStarts) {
    ASSERT_TRUE(download.start(url()));
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return http->connection != nullptr; }));
    http->send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nPK");
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return download.receivedBytes() == 2; }));
    download.cancel();
    // No events run between cancel() and these checks, so stopping and removing the temporary
    // folder must both happen within the call.
    EXPECT_FALSE(download.isRunning());
    EXPECT_TRUE(entries(folder.file("tmp")).empty());
    // The condition never holds, so this simply runs events until the timeout, giving a late
    // callback the chance to show up in the counters.
    zuv::guitest::runEventsUntil([] { return false; }, 0.2);
    EXPECT_EQ(installed + failed, 0);

    http->body = archive(package);
    ASSERT_TRUE(download.start(url()));
    ASSERT_TRUE(ended());
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(http->urls.size(), 2u);
}

// The chooser downloads when its window becomes key without a package; closing
// it cancels the transfer and the next activation starts a fresh one.
TEST_F(TemplatePackage, ChooserDownloadsCancelsOnCloseAndOffersTryAgain) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaults.set("templatePackageURL", zuv::Value(url()));
    // The chooser has a download of its own, so the fixture's statuses and counters stay untouched
    // here and progress is read from the label.
    TemplateChooserController chooser(folder.file("Support") + "/Template Package");
    chooser.windowDidBecomeKey();
    EXPECT_FALSE(chooser.templatePackageIsInstalled());
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return http->connection != nullptr; }));
    http->send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nPK");
    // 2 of 1000 bytes is 0.2 percent, truncated to 0.
    EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return chooser.statusLabel()->text() == "Downloading (0%)"; }));
    chooser.windowWillClose();
    EXPECT_FALSE(chooser.download().isRunning());
    EXPECT_EQ(chooser.statusLabel()->text(), "");

    http->status = 404;
    http->body = "missing";
    chooser.windowDidBecomeKey();
    // The chooser is never shown, so isVisible() would be false throughout; isVisibleTo() tells
    // whether the button would appear if it were.
    EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return chooser.tryAgainButton()->isVisibleTo(&chooser); }));
    EXPECT_EQ(chooser.statusLabel()->text(), "Download failed!");
    EXPECT_TRUE(chooser.closeButton()->isVisibleTo(&chooser));

    http->status = 200;
    http->body = archive(package);
    chooser.tryAgainButton()->click();
    // Checked before any events run, so the click itself must hide the button.
    EXPECT_FALSE(chooser.tryAgainButton()->isVisibleTo(&chooser));
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return chooser.templatePackageIsInstalled(); }));
    // One request each for the cancelled transfer, the 404 and the retry.
    EXPECT_EQ(http->urls.size(), 3u);
    EXPECT_TRUE(chooser.isFolderPageShown());
    EXPECT_EQ(chooser.folderOutline()->topLevelItem(0)->child(0)->text(0), "Lower Thirds");
    EXPECT_EQ(chooser.statusLabel()->text(), "Installed");
    // The standard defaults are shared beyond this test, so the server's address is taken out
    // again.
    defaults.remove("templatePackageURL");
}

} // namespace
