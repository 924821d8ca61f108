// The template installer: fresh and earlier installations, refused package
// entries that change nothing, the package the build packs from the suite's
// template folder, and the program that quits having shown no window.
#include "apps/TemplateInstaller/ZUVAppDelegate.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "apps/TemplateInstaller/tests/TemplateInstallerTestPaths.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVZipFile.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using zuv::test::readFile;
using zuv::test::writeFile;

namespace {

using Tree = std::map<std::string, std::string>; // relative path -> contents

// Only files and links are recorded, so empty folders do not count when two trees are compared.
// The keys are relative to the folder, which lets an installed tree equal its source elsewhere. A
// folder that does not exist makes the iterator throw, which fails the test.
Tree treeOf(const std::string &folder) {
    Tree tree;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() || entry.is_symlink())
            tree[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    return tree;
}

// Gives each test a home of its own inside a temporary folder, so that "~/Pictures" leads there
// and the real user's Pictures folder is left alone. Packages are written beside that home, not in
// it, and so do not show up in picturesEntries().
class Installer : public ::testing::Test {
  protected:
    Installer() {
        if (const char *home = std::getenv("HOME")) savedHome_ = home;
        setenv("HOME", folder.file("home").c_str(), 1);
    }
    ~Installer() override { setenv("HOME", savedHome_.c_str(), 1); }

    // A package of named entries; a link entry when its contents begin with "->".
    std::string package(const Tree &entries, const std::string &name = "Templates.zip") {
        const std::string path = folder.file(name);
        zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        for (const auto &[entry, contents] : entries) {
            zip_fileinfo info{};
            const bool link = contents.starts_with("->");
            // The Unix file mode sits in the upper 16 bits of the external attributes: 0120777
            // marks a symbolic link, 0100644 a regular file. A link entry stores its target as its
            // data, so "->/etc/passwd" is written as "/etc/passwd".
            info.external_fa = uLong(link ? 0120777 : 0100644) << 16;
            const std::string bytes = link ? contents.substr(2) : contents;
            // Negative window bits ask for a raw deflate stream, as zip entries carry no zlib
            // header.
            zipOpenNewFileInZip4(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                 nullptr, 0, 3 << 8 /* made on Unix */, 0);
            zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        return path;
    }
    std::string pictures() const { return folder.file("home") + "/Pictures"; }
    std::string templates() const { return pictures() + "/Templates"; }
    // The Pictures folder's entries, hidden ones (a staging folder) included.
    std::vector<std::string> picturesEntries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(pictures()))
            names.push_back(entry.path().filename());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    zuv::test::TempFolder folder;
    // The same two files as the package names them and as they must appear on disk:
    // "Templates/Tickers/News.txt" is found as "Tickers/News.txt", because treeOf starts inside
    // the Templates folder.
    const Tree content{{"Templates/Lower Thirds/Name Strap/info.txt", "strap"},
                       {"Templates/Tickers/News.txt", "news"}};
    const Tree installed{{"Lower Thirds/Name Strap/info.txt", "strap"}, {"Tickers/News.txt", "news"}};

  private:
    std::string savedHome_;
};

} // namespace

TEST_F(Installer, AFreshUserGetsThePackagesTemplatesAndNoArchiveIsLeft) {
    EXPECT_EQ(ZUVAppDelegate::picturesFolder(), pictures());
    std::string error;
    ASSERT_TRUE(ZUVAppDelegate::installTemplates(package(content), pictures(), &error)) << error;
    EXPECT_EQ(treeOf(templates()), installed);
    EXPECT_EQ(picturesEntries(), std::vector<std::string>{"Templates"});
}

// The old folder is replaced, not merged: Mine/extra.txt is in no package and must be gone, while
// News.txt must change from "old news" to "news".
TEST_F(Installer, AnEarlierInstallationWithExtraFilesAndALeftoverArchiveAreReplaced) {
    ASSERT_TRUE(writeFile(templates() + "/Mine/extra.txt", "the user's"));
    ASSERT_TRUE(writeFile(templates() + "/Tickers/News.txt", "old news"));
    ASSERT_TRUE(writeFile(pictures() + "/Templates.zip", "an earlier run's copy"));
    ASSERT_TRUE(ZUVAppDelegate::installTemplates(package(content), pictures()));
    EXPECT_EQ(treeOf(templates()), installed);
    EXPECT_EQ(picturesEntries(), std::vector<std::string>{"Templates"});
}

TEST_F(Installer, ARefusedEntryChangesNothing) {
    ASSERT_TRUE(writeFile(templates() + "/Mine/extra.txt", "the user's"));
    const Tree before = treeOf(templates());
    // A Tree is sorted by name, which sets the order of entries in the archive. "../x" and
    // "/tmp/x" therefore come ahead of "Templates/a.txt", while the link comes after it, so the
    // refused entry stands both before and behind a good one.
    const std::pair<const char *, Tree> packages[] = {
        {"dot-dot", {{"Templates/a.txt", "a"}, {"../x", "escaped"}}},
        {"inner dot-dot", {{"Templates/../../x", "escaped"}}},
        {"absolute", {{"Templates/a.txt", "a"}, {"/tmp/x", "absolute"}}},
        {"link", {{"Templates/a.txt", "a"}, {"Templates/passwd", "->/etc/passwd"}}},
        {"no Templates folder", {{"Other/a.txt", "a"}}},
    };
    for (const auto &[what, entries] : packages) {
        std::string error;
        EXPECT_FALSE(ZUVAppDelegate::installTemplates(package(entries, std::string(what) + ".zip"),
                                                      pictures(), &error))
            << what;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(treeOf(templates()), before) << what;
        // A staging folder left behind by the refusal would show up here as a second entry.
        EXPECT_EQ(picturesEntries(), std::vector<std::string>{"Templates"}) << what;
        // Taken relative to Pictures, both "../x" and "Templates/../../x" lead to x in the home
        // folder.
        EXPECT_FALSE(fs::exists(folder.file("home") + "/x"));
    }
    // Neither call passes an error string, so failing without one is covered as well.
    EXPECT_FALSE(ZUVAppDelegate::installTemplates(folder.file("missing.zip"), pictures()));
    EXPECT_FALSE(ZUVAppDelegate::installTemplates(package({}, "empty.zip"), pictures()));
    EXPECT_EQ(treeOf(templates()), before);
}

TEST_F(Installer, TheBundlesPackageIsTheSuitesTemplateFolder) {
    const std::string bundled = std::string(TEMPLATE_INSTALLER_BUNDLE) + "/Contents/Resources/Templates.zip";
    ASSERT_TRUE(ZUVAppDelegate::installTemplates(bundled, pictures()));
    const Tree tree = treeOf(templates());
    EXPECT_EQ(tree, treeOf(TEMPLATES_SOURCE_FOLDER));
    // Two empty trees would compare equal, so the comparison above proves something only when
    // files were installed.
    EXPECT_FALSE(tree.empty());
}

TEST_F(Installer, LaunchingInstallsAndShowsNoWindow) {
    // The handler takes its package from the main bundle, which in this process would not be the
    // installer's; the variable names the installer's bundle for the duration of the call.
    setenv("ZUV_MAIN_BUNDLE", TEMPLATE_INSTALLER_BUNDLE, 1);
    ZUVAppDelegate delegate;
    auto *window = new QWidget;
    delegate.setWindow(window);
    // The handler ends by calling QCoreApplication::exit, which does nothing while no event loop
    // runs, so the test carries on and can look at the widgets.
    delegate.applicationDidFinishLaunching(*zuv::gui::Application::shared());
    unsetenv("ZUV_MAIN_BUNDLE");
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(treeOf(templates()), treeOf(TEMPLATES_SOURCE_FOLDER));
    delete window;
}

TEST_F(Installer, TheProgramOnAVirtualDisplayInstallsAndQuits) {
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    // Status 0 is what the launch handler passes on after a successful installation. The program
    // must see the fixture's HOME, since the result is looked for in the temporary Pictures
    // folder.
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(TEMPLATE_INSTALLER_PATH, {}, display, 30), 0);
    EXPECT_EQ(treeOf(templates()), treeOf(TEMPLATES_SOURCE_FOLDER));
    EXPECT_EQ(picturesEntries(), std::vector<std::string>{"Templates"});
}
