// The animation import window, offscreen, on the built script plug-in: a
// generated animation project (an "an" file, "<name>_edge.js" and
// "<name>_edgeActions.js", a small movie) opened through the loader script,
// edited and imported into a graphic repository; file choosers and alerts
// are answered by the test.
#include "apps/Astrel/ImportEdgeController.h"

#include "apps/Astrel/testsupport/ImportEdgeTesting.h"

#include "core/tests/PlugInTestSupport.h"
#include "views/PlayoutPreviewView.h"
#include "apps/Astrel/TemplateChooserController.h"
#include "apps/Astrel/ZUVDarkViewOpaque.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVPropertyList.h"
#include "preview/ZUVScriptGraphic.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace fs = std::filesystem;
using zuv::Value;
using zuv::test::TempFolder;

namespace {

// Replaces the window's dialogs, so that none can block the test: the answers are set before an
// action, and the questions and alerts it caused are read after it.
class TestImporter : public ImportEdgeController {
  public:
    using ImportEdgeController::ImportEdgeController;
    // One answer is taken from the front for each open chooser. With none left the chooser returns
    // an empty path, so a test that expects no chooser needs no setup.
    std::deque<std::string> openAnswers;
    // Unlike the open answers it is not used up: every save chooser gets the same path until a
    // test changes it.
    std::string saveAnswer;
    bool linkAnswer = true;
    int linkQuestions = 0;
    std::vector<std::string> alerts;

  protected:
    std::string chooseOpenPath(const QString &, const QString &, bool, bool) override {
        if (openAnswers.empty()) return {};
        std::string answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::string chooseSavePath(const std::string &) override { return saveAnswer; }
    bool askLinkMovies() override {
        ++linkQuestions;
        return linkAnswer;
    }
    void alert(const QString &message, const QString &informative) override {
        // Both texts go into one entry, parted by " | "; a test that wants the message alone cuts
        // there.
        alerts.push_back(message.toStdString() + " | " + informative.toStdString());
    }
};

// Lists the top level only: for a group such as "Texts" its own name appears, not those of its
// children. Every item must have an "objectName", as the result of find is dereferenced directly.
std::vector<std::string> names(const std::vector<Value> &items) {
    std::vector<std::string> out;
    for (const Value &item : items) out.push_back(item.find("objectName")->toString());
    return out;
}

class ImportEdgeWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ZUVProjectTimecode::fps25();
        // The plug-ins come first because the window is given this engine; without them the
        // remaining setup is pointless, hence the assertion.
        ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn", "ScriptedGL"}), ZUVPLUGIN_NOERR);
        // An unset variable and an empty one both read as an empty value, so whether it was set is
        // kept apart for TearDown.
        hadTemp = qEnvironmentVariableIsSet("TMPDIR");
        oldTemp = qgetenv("TMPDIR");
        // The window builds its working graphic below TMPDIR, so the variable is redirected before
        // the window exists; the tests look for that graphic in temp.
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        fs::create_directories(repository.file("Graphics"));
        // The list is shared by the whole process; TearDown takes the entry out again.
        ZUVProjectResource::graphicRepositories().push_back(repository.file("Graphics"));
        window = std::make_unique<TestImporter>(packages.file("Template Package"), &plugIns.engine);
        window->windowDidBecomeKey();
        // Chosen last, when the repository is in the shared list and the window has become key.
        window->importTargetRepositoryPopup()->setCurrentText(QString::fromStdString(repository.file("Graphics")));
    }
    void TearDown() override {
        // The window goes first, while the engine, the repository and the temporary folder it
        // works with are still there.
        window.reset();
        auto &repositories = ZUVProjectResource::graphicRepositories();
        // Removes this test's path wherever it stands and leaves the other repositories in place.
        repositories.erase(std::remove(repositories.begin(), repositories.end(), repository.file("Graphics")),
                           repositories.end());
        if (hadTemp)
            qputenv("TMPDIR", oldTemp);
        else
            qunsetenv("TMPDIR");
    }
    // The name "Show" gives "Graphics/Show.jscomposition" in the repository folder.
    std::string target(const std::string &name) const { return repository.file("Graphics/" + name + ".jscomposition"); }

    zuv::test::EngineFixture plugIns;
    TempFolder temp, projects, repository, packages;
    QByteArray oldTemp;
    bool hadTemp = false;
    // Declared after the engine it points to, so it would be destroyed before it even without the
    // reset in TearDown.
    std::unique_ptr<TestImporter> window;
};

TEST_F(ImportEdgeWindow, OpeningReadsPortsMoviesPosterAndControllerFromTheLoaderScript) {
    const std::string project = astreltest::makeEdgeProject(projects.path(), "Show");
    ASSERT_TRUE(window->openPath(project)) << (window->alerts.empty() ? "" : window->alerts.front());
    EXPECT_EQ(window->tmpProjectPath(), temp.file("Show.jscomposition"));
    // The working graphic only links to the project; the copy is made by the import.
    EXPECT_TRUE(fs::is_symlink(temp.file("Show.jscomposition/Show")));
    // The link is read from inside QuickLook, so ".." is the working graphic and "Show" the link
    // to the project, which leads to the project's own images folder.
    EXPECT_EQ(fs::read_symlink(temp.file("Show.jscomposition/QuickLook/Thumbnail.png")).string(),
              "../Show/images/poster.png");
    EXPECT_EQ(names(window->inputPorts()), (std::vector<std::string>{"Stage Colour", "Texts", "Colours"}))
        << "the loop of the animation's own options and the button stay out";
    // "Texts" is a group whose ports are its children. The ampersand and the quotes must arrive as
    // plain characters, not as entities or escapes.
    EXPECT_EQ(window->inputPorts()[1].find("children")->array()->at(0).find("inputPortValue")->toString(),
              "Tom & \"Jerry\"");
    ASSERT_EQ(window->movies().size(), 1u);
    // A movie within the project is kept relative to it; one linked from elsewhere has its full
    // path.
    EXPECT_EQ(window->movies()[0].find("linkedMoviePath")->toString(), "media/logo.mov");
    EXPECT_TRUE(window->movies()[0].find("bCanBeSprite")->toBool());
    EXPECT_FALSE(window->alsoUseAsControllerCheckbox()->isHidden());
    EXPECT_EQ(window->edgeProjectPath()->text(), "Show");
    EXPECT_TRUE(window->addInputPortButton()->isEnabled());
    EXPECT_TRUE(window->previewView()->node());
    EXPECT_TRUE(window->alerts.empty());
}

TEST_F(ImportEdgeWindow, AFolderWithoutAnAnimationIsRefusedWithTheAlert) {
    fs::create_directories(projects.file("Empty"));
    // The folder is not empty, so the refusal rests on the missing animation and not on a missing
    // file list.
    zuv::test::writeFile(projects.file("Empty/readme.txt"), "");
    EXPECT_FALSE(window->openPath(projects.file("Empty")));
    ASSERT_EQ(window->alerts.size(), 1u);
    // Only the part before the separator is compared; the informative text may change without
    // breaking the test.
    EXPECT_EQ(window->alerts[0].substr(0, window->alerts[0].find(" | ")), "Could not find Edge Animate Project File");
    EXPECT_TRUE(window->tmpProjectPath().empty());
}

TEST_F(ImportEdgeWindow, ANameWithQuotesAndBackslashesLoadsAsThatNameOnly) {
    // The name is It's "a\b", with both kinds of quote and a backslash. Each would end or alter a
    // script string if put in as it is, and then the ports below would not be read.
    const std::string project = astreltest::makeEdgeProject(projects.path(), "It's \"a\\b\"");
    ASSERT_TRUE(window->openPath(project)) << (window->alerts.empty() ? "" : window->alerts.front());
    EXPECT_EQ(names(window->inputPorts()), (std::vector<std::string>{"Stage Colour", "Texts", "Colours"}));
}

TEST_F(ImportEdgeWindow, AnEmptyNameImportsUnderTheProjectNameWithSpritesConfigurationAndProjectCopy) {
    const std::string project = astreltest::makeEdgeProject(projects.path(), "Show");
    ASSERT_TRUE(window->openPath(project));
    // movies() and inputPorts() give access to the window's own lists, so these edits are what the
    // import works with.
    window->movies()[0]["convertToSprite"] = true;
    // The reference leads into the port list, to which addInputPortOK below adds; it is not to be
    // used after that call.
    Value &title = (*window->inputPorts()[1]["children"].array())[0];
    title["inputPortValue"] = "Edited <title>";
    title["inputPortHidden"] = true;
    window->addInputPortViewInputportName()->setText("extra");
    window->addInputPortViewInputportType()->setCurrentText("int");
    window->addInputPortOK();
    window->alsoUseAsControllerCheckbox()->setChecked(true);
    // With the field empty the import falls back on the project's name, so the target is "Show".
    window->edgeProjectPath()->clear();
    // An older graphic of that name is replaced.
    fs::create_directories(target("Show"));
    zuv::test::writeFile(target("Show") + "/stale.txt", "old");

    window->import();
    EXPECT_TRUE(window->alerts.empty()) << window->alerts.front();
    const std::string graphic = target("Show");
    EXPECT_FALSE(fs::exists(graphic + "/stale.txt"));
    EXPECT_FALSE(fs::exists(temp.file("Show.jscomposition")));
    EXPECT_TRUE(fs::is_directory(graphic + "/Show"));
    EXPECT_FALSE(fs::is_symlink(graphic + "/Show")) << "the project is copied in";
    // The links inside the graphic are relative, so they still hold when its folder is moved.
    EXPECT_EQ(fs::read_symlink(graphic + "/composition.an").string(), "Show/Show.an");
    EXPECT_EQ(fs::read_symlink(graphic + "/Show.zuvInterface").string(), "Show");
    EXPECT_EQ(fs::read_symlink(graphic + "/Show/index.html").string(), "Show.html");
    EXPECT_TRUE(fs::exists(graphic + "/logo.mov.png"));
    EXPECT_TRUE(fs::exists(graphic + "/logo.mov.json"));
    // The file holds a script string that itself holds JSON, so the JSON's quotes are escaped in
    // the file and once more in this literal.
    EXPECT_EQ(zuv::test::readFile(graphic + "/ZUVSprites.js"),
              "__spriteObjects = JSON.parse(\"{\\\"Logo\\\":{\\\"objectName\\\":\\\"Logo\\\",\\\"spriteName\\\":"
              "\\\"logo.mov\\\"}}\");");

    const zuv::XMLNodePtr config = zuv::parseXML(zuv::test::readFile(graphic + "/config.xml"));
    ASSERT_TRUE(config);
    const auto titles = config->nodesForXPath("//input[@key='Title']");
    ASSERT_EQ(titles.size(), 1u);
    // The value comes back through the XML parser, so its angle brackets must have been escaped
    // when written.
    EXPECT_EQ(titles[0]->stringValue(), "Edited <title>");
    EXPECT_EQ(*titles[0]->attribute("hidden"), "1");
    EXPECT_EQ(config->nodesForXPath("//input[@key='extra']").size(), 1u);
    // The button is there because the controller box was ticked; without an interface and a
    // controller the next test finds none.
    EXPECT_EQ(config->nodesForXPath("//input[@key='CI_dummy' and @name='Open Interface']").size(), 1u);
    EXPECT_EQ(config->nodesForXPath("//input[@key='edgeLoop']").size(), 1u) << "left out of the tree, kept here";

    // The settings are stored twice, in the graphic's copy and in the source project, which is
    // what lets the project be opened again with its edits.
    for (const std::string &where : {graphic + "/Show", project}) {
        const std::optional<Value> stored = zuv::readPropertyListFile(where + "/.ZUVEdgeConfig.plist");
        ASSERT_TRUE(stored) << where;
        EXPECT_EQ(stored->find("movies")->size(), 1u);
        // Three groups and the added port make four; the hidden title lies inside "Texts" and adds
        // nothing to the count.
        EXPECT_EQ(stored->find("inputports")->size(), 4u);
    }
    EXPECT_TRUE(window->tmpProjectPath().empty());

    // Opening the project again restores the edited value and the added port.
    ASSERT_TRUE(window->openPath(project));
    EXPECT_EQ(names(window->inputPorts()), (std::vector<std::string>{"Stage Colour", "Texts", "Colours", "extra"}));
    EXPECT_EQ(window->inputPorts()[1].find("children")->array()->at(0).find("inputPortValue")->toString(),
              "Edited <title>");
    EXPECT_TRUE(window->movies()[0].find("convertToSprite")->toBool());
}

TEST_F(ImportEdgeWindow, ImportedGraphicsOpenAgainAndTheirScriptRunsFromTheCopy) {
    // The last argument leaves out the project's interface, so the controller box stays hidden.
    const std::string project = astreltest::makeEdgeProject(projects.path(), "Show", false);
    ASSERT_TRUE(window->openPath(project));
    EXPECT_TRUE(window->alsoUseAsControllerCheckbox()->isHidden());
    window->import();
    ASSERT_TRUE(fs::exists(target("Show") + "/config.xml"));
    EXPECT_EQ(zuv::parseXML(zuv::test::readFile(target("Show") + "/config.xml"))
                  ->nodesForXPath("//input[@key='CI_dummy']")
                  .size(),
              0u)
        << "no interface and no controller: no button";
    fs::remove_all(project); // the graphic stands on its own
    // Opens the graphic itself and not a project; its ports and movies can come only from what the
    // import copied.
    window->loadJSComposition(target("Show"), nullptr);
    ASSERT_TRUE(window->graphic());
    EXPECT_TRUE(window->graphic()->parseConfigXML());
    EXPECT_EQ(names(window->inputPorts()), (std::vector<std::string>{"Stage Colour", "Texts", "Colours"}));
    EXPECT_EQ(window->movies().size(), 1u);
}

TEST_F(ImportEdgeWindow, LinkingAMovieOffersTheOthersOfItsFolderOnce) {
    const std::string project = astreltest::makeEdgeProject(projects.path(), "Show");
    ASSERT_TRUE(window->openPath(project));
    // The new entries are copies, so they bring along every key the window expects and only the
    // differing ones are set. The third is copied from the second and is thereby unlinked too.
    window->movies().push_back(window->movies()[0]);
    window->movies()[1]["objectName"] = "Second";
    window->movies()[1]["movieName"] = "second.mov";
    window->movies()[1]["movieLinked"] = false;
    window->movies().push_back(window->movies()[1]);
    window->movies()[2]["objectName"] = "Third";
    window->movies()[2]["movieName"] = "third.mov";
    // The project's own movie starts out linked; it has to be unlinked for all three to be open.
    window->unlink(0);
    TempFolder clips;
    // Only the names match the movies looked for; the content is no movie, which the last check
    // relies on.
    zuv::test::writeFile(clips.file("second.mov"), "x");
    zuv::test::writeFile(clips.file("third.mov"), "x");
    fs::copy_file(project + "/media/logo.mov", clips.file("logo.mov"));
    window->openAnswers = {clips.file("logo.mov")};
    window->openMovie(0);
    // One question covers both others: "second.mov" and "third.mov" lie beside the chosen
    // "logo.mov" and are linked by their names.
    EXPECT_EQ(window->linkQuestions, 1);
    EXPECT_EQ(window->movies()[0].find("linkedMoviePath")->toString(), clips.file("logo.mov"));
    // Nothing in this test sets the flag; it is on once a movie that can be a sprite has been
    // linked.
    EXPECT_TRUE(window->movies()[0].find("convertToSprite")->toBool());
    EXPECT_EQ(window->movies()[1].find("linkedMoviePath")->toString(), clips.file("second.mov"));
    EXPECT_EQ(window->movies()[2].find("linkedMoviePath")->toString(), clips.file("third.mov"));
    EXPECT_FALSE(window->movies()[2].find("bCanBeSprite")->toBool()) << "no movie";
}

TEST_F(ImportEdgeWindow, AProjectInsideThePackageBecomesATemplateThatTheEmbeddedChooserOpens) {
    // The same path was given to the window's constructor in SetUp, so this folder is the window's
    // template package.
    const std::string package = packages.file("Template Package");
    const std::string project = astreltest::makeEdgeProject(package + "/Sources", "Strap", false, false);
    ASSERT_TRUE(window->openPath(project));
    // This entry stands for no repository: the target is then the save chooser's answer.
    window->importTargetRepositoryPopup()->setCurrentText("Other...");
    // The graphic's name differs from the project's, which shows below that the copied project
    // keeps the folder name "Strap" inside "Strap Blue".
    window->saveAnswer = package + "/Lower/Strap Blue.jscomposition";
    std::filesystem::create_directories(package + "/Lower");
    window->import();
    ASSERT_TRUE(fs::exists(window->saveAnswer + "/config.xml")) << (window->alerts.empty() ? "" : window->alerts[0]);
    EXPECT_TRUE(fs::exists(window->saveAnswer + "/Strap/.ZUVEdgeConfig.plist"));
    EXPECT_FALSE(fs::exists(project + "/.ZUVEdgeConfig.plist")) << "the package is not written to";

    window->openTemplateChooser();
    TemplateChooserController *chooser = window->templateChooser();
    ASSERT_TRUE(chooser);
    EXPECT_FALSE(chooser->isHidden());
    // The window is not shown in this test, so isVisible would be false for everything in it;
    // isHidden and isVisibleTo tell the state apart from that. The view may be hidden itself or
    // through a parent.
    EXPECT_TRUE(window->previewView()->isHidden() || !window->previewView()->isVisibleTo(window.get()));
    EXPECT_EQ(chooser->nextButton()->text(), "Choose");
    ASSERT_TRUE(chooser->templatePackageIsInstalled());
    const QList<QTreeWidgetItem *> lower =
        chooser->folderOutline()->findItems("Lower", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(lower.size(), 1);
    chooser->folderOutline()->setCurrentItem(lower.front());
    // The one row is the graphic just imported into "Lower".
    ASSERT_EQ(chooser->templateTable()->rowCount(), 1);
    chooser->templateTable()->selectRow(0);
    chooser->doNextPage();
    EXPECT_TRUE(chooser->isHidden());
    EXPECT_FALSE(chooser->isSettingsPageShown()); // the importer takes the template, not the settings page
    EXPECT_TRUE(chooser->templates().empty());     // and the chooser starts afresh next time
    EXPECT_TRUE(chooser->selectedCompositionPath().empty());
    // The name now comes from the chosen template and no longer from the project "Strap" opened
    // before.
    EXPECT_EQ(window->projectName(), "Strap Blue");
    EXPECT_EQ(window->edgeProjectPath()->text(), "Strap Blue");
    EXPECT_TRUE(window->previewView()->isVisibleTo(window.get()));
    EXPECT_EQ(names(window->inputPorts()), (std::vector<std::string>{"Stage Colour", "Texts", "Colours"}));
}

TEST_F(ImportEdgeWindow, TheAddPortOverlaySwallowsClicksAndAnEmptyNameAddsNothing) {
    const std::string project = astreltest::makeEdgeProject(projects.path(), "Show");
    ASSERT_TRUE(window->openPath(project));
    window->resize(980, 640);
    // Needed for the visibility checks: a child counts as visible only while its window is shown.
    window->show();
    window->addInputPort();
    ASSERT_TRUE(window->addInputPortView()->isVisible());
    ZUVDarkViewOpaque *overlay = window->addInputPortView();
    const QPoint inside = overlay->rect().center() + QPoint(0, 40);
    // Asks the window for its topmost child at that point. Only the overlay or something inside it
    // may be found, otherwise a click would reach the views beneath.
    QWidget *under = window->childAt(overlay->mapTo(window.get(), inside));
    EXPECT_EQ(under == overlay || overlay->isAncestorOf(under), true);
    EXPECT_TRUE(overlay->acceptsFirstMouse());
    const size_t before = window->inputPorts().size();
    window->addInputPortViewInputportName()->clear();
    window->addInputPortOK();
    EXPECT_EQ(window->inputPorts().size(), before);
    // OK closes the overlay even when the empty name has added no port.
    EXPECT_FALSE(window->addInputPortView()->isVisible());
    // Becoming key gives the window back the frame it was first shown with.
    const QSize shown = window->size();
    // Any other size serves here. The comparison is with the size read after showing, not with 980
    // by 640, as the window may have been given another.
    window->resize(700, 500);
    window->windowDidBecomeKey();
    EXPECT_EQ(window->size(), shown);
}

} // namespace
