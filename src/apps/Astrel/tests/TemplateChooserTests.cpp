// The template chooser on a generated template package, offscreen.
#include "apps/Astrel/TemplateChooserController.h"

#include "apps/Astrel/InspectorItemVisibleFlag.h"
#include "core/tests/PlugInTestSupport.h"
#include "apps/Astrel/TemplatePackageDownload.h"
#include "apps/Astrel/ZUVCheckboxCustomIcon.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "shell/ZUVImageView.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "guikit/ZUVInspectorView.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVWindow.h"
#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTextEdit>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Builds a small template package in a temporary folder and drives the chooser through it:
// browsing and changing folders, copying a template with altered settings, the settings page with
// its picture rows, and the round trip through the animation tool. The chooser reads the package
// when windowDidBecomeKey() is called, so files are written first and the tree is used afterwards.
// Alerts block the call that raises them, so a test queues an Answer before that call. Checks are
// made on the files on disk, above all that a copy changes while its template does not.
const char *const kConfig = "<config><inputs><input key=\"title\" type=\"string\">Old</input>"
                            "<input key=\"size\" type=\"double\" hidden=\"0\">1</input></inputs></config>";

// Answers the next window showing the message with the button; whether it came.
struct Answer {
    // Create it before the call that raises the alert, and keep it alive until its timer has run,
    // since the timer writes into this object.
    Answer(const QString &message, const QString &button) {
        // A timer of zero length fires as soon as events are processed, which for a modal alert is
        // inside its own event loop, while the caller is still blocked.
        QTimer::singleShot(0, [this, message, button] {
            // The window may be up already; otherwise events run until it appears, up to a limit
            // of 5. If it never comes, seen stays false and no button is pressed.
            seen = !zuv::guitest::shownWindowsWithLabel(message).empty() ||
                   zuv::guitest::runEventsUntil(
                       [&] { return !zuv::guitest::shownWindowsWithLabel(message).empty(); }, 5);
            if (seen) zuv::guitest::answerWindowWithLabel(message, button);
        });
    }
    bool seen = false;
};

class TemplateChooser : public ::testing::Test {
  protected:
    // The chooser member already exists when this body runs; the package is filled here, ahead of
    // the first windowDidBecomeKey().
    TemplateChooser() {
        const std::string strap = package() + "/Lower Thirds/Strap.jscomposition";
        // The configuration has one input without a "hidden" attribute and one with hidden="0",
        // the two cases a copy treats differently.
        zuv::test::writeFile(strap + "/config.xml", kConfig);
        zuv::test::writeFile(strap + "/info.txt", "A name strap");
        fs::create_directories(strap + "/QuickLook");
        QImage poster(64, 64, QImage::Format_RGB32);
        poster.fill(QColor(200, 30, 40));
        poster.save(QString::fromStdString(strap + "/QuickLook/Thumbnail.png"));
        // This template has no picture, and its description lies one folder deeper, so it covers
        // the fallback picture and the second place for info.txt.
        zuv::test::writeFile(package() + "/Lower Thirds/Plain.jscomposition/Plain/info.txt", "Plain text");
        fs::create_directories(package() + "/Tickers");
        zuv::test::writeFile(package() + "/notes.txt", "notes");
    }
    std::string package() const { return folder.file("Template Package"); }
    QTreeWidgetItem *folderItem(const QString &name) const {
        // Searches the whole tree and takes the first match, so names used in a test should be
        // unique in the package. Null means that no item has the name.
        const QList<QTreeWidgetItem *> found =
            chooser.folderOutline()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    void select(const QString &name) {
        chooser.folderOutline()->clearSelection();
        chooser.folderOutline()->setCurrentItem(folderItem(name));
    }
    QStringList children(const QString &name) const {
        QStringList names;
        // A missing item gives an empty list, just like a folder without children; a test that
        // cares has to check the item itself as well.
        if (QTreeWidgetItem *item = folderItem(name))
            for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
        // Sorted so the result does not depend on the order in which folders are read. Capitals
        // come first, which puts "notes.txt" last.
        names.sort();
        return names;
    }

    zuv::test::TempFolder folder;
    // Declared after folder because its initialiser uses it; swapping the two would read a folder
    // object that is not yet constructed.
    TemplateChooserController chooser{folder.file("Template Package")};
};

TEST_F(TemplateChooser, BrowsesFoldersAndTheirTemplates) {
    chooser.windowDidBecomeKey();
    EXPECT_TRUE(chooser.templatePackageIsInstalled());
    EXPECT_TRUE(chooser.isFolderPageShown());
    // A download is for a package that is not there; an installed one must not start it.
    EXPECT_FALSE(chooser.download().isRunning());
    EXPECT_EQ(children("Template Package"), (QStringList{"Lower Thirds", "Tickers", "notes.txt"}));
    EXPECT_TRUE(children("Lower Thirds").isEmpty()); // templates are not folders of the tree

    select("Lower Thirds");
    ASSERT_EQ(chooser.templates().size(), 2u);
    // Counts how often the template list was read, which shows whether a later selection causes
    // another read.
    EXPECT_EQ(chooser.templateListReads(), 1);
    std::map<std::string, TemplateChooserController::TemplateRecord> byName;
    // Keyed by name, so the checks hold in whichever order the templates are listed; the stem of
    // Strap.jscomposition is "Strap".
    for (const auto &record : chooser.templates()) byName[fs::path(record.compositionPath).stem()] = record;
    EXPECT_EQ(byName["Strap"].posterframePath, package() + "/Lower Thirds/Strap.jscomposition/QuickLook/Thumbnail.png");
    // The description is the text of info.txt with a line break put in front.
    EXPECT_EQ(byName["Strap"].description, "\nA name strap");
    EXPECT_EQ(byName["Plain"].posterframePath, TemplateChooserController::genericThumbnailPath());
    EXPECT_EQ(byName["Plain"].description, "\nPlain text");
    EXPECT_EQ(chooser.templateTable()->rowCount(), 2);
    // Going on needs a selected template, and a newly read list has none selected.
    EXPECT_FALSE(chooser.nextButton()->isEnabled());

    chooser.templateTable()->selectRow(0);
    EXPECT_TRUE(chooser.nextButton()->isEnabled());
    EXPECT_EQ(chooser.selectedCompositionPath(), chooser.templates()[0].compositionPath);

    chooser.folderOutlineSelect(); // the same folder again: the list stays
    EXPECT_EQ(chooser.templateListReads(), 1);
    EXPECT_TRUE(chooser.nextButton()->isEnabled());

    select("notes.txt"); // a plain file: a leaf without templates
    EXPECT_EQ(chooser.templateListReads(), 2);
    EXPECT_TRUE(chooser.templates().empty());
    EXPECT_FALSE(chooser.nextButton()->isEnabled());
}

TEST_F(TemplateChooser, AnEmptyPackageFolderCountsAsInstalled) {
    // Replaces the prepared package before the chooser has looked at it.
    fs::remove_all(package());
    fs::create_directories(package());
    chooser.windowDidBecomeKey();
    EXPECT_TRUE(chooser.templatePackageIsInstalled());
    EXPECT_FALSE(chooser.download().isRunning());
    EXPECT_TRUE(children("Template Package").isEmpty());
    // The empty child list above would also result from a missing root, so the root is checked on
    // its own.
    ASSERT_NE(folderItem("Template Package"), nullptr);
}

TEST_F(TemplateChooser, TheRootIsNeitherRenamedNorRemoved) {
    chooser.windowDidBecomeKey();
    QTreeWidgetItem *root = folderItem("Template Package");
    EXPECT_FALSE(chooser.shouldEditItem(root));
    EXPECT_TRUE(chooser.shouldEditItem(folderItem("Tickers")));

    select("Template Package");
    // Queued before removeFolder(), which does not return until its alert has been answered.
    Answer refused("Template Package Path cannot be removed.", "Ok");
    chooser.removeFolder();
    EXPECT_TRUE(refused.seen);
    EXPECT_TRUE(fs::is_directory(package() + "/Lower Thirds"));

    select("Template Package");
    // Renaming the root leaves both the folder and its item in place, without an Answer being
    // needed.
    chooser.renameSelectedFolder("Other");
    EXPECT_TRUE(fs::is_directory(package()));
    EXPECT_NE(folderItem("Template Package"), nullptr);

    select("Tickers");
    Answer erase("Delete Template Package Folder?", "Erase");
    chooser.removeFolder();
    EXPECT_TRUE(erase.seen);
    EXPECT_FALSE(fs::exists(package() + "/Tickers"));
    // The erased folder is gone from the tree as well as from the disk.
    EXPECT_EQ(children("Template Package"), (QStringList{"Lower Thirds", "notes.txt"}));
}

TEST_F(TemplateChooser, RenamingToATakenNameFailsAndReReadsTheTree) {
    chooser.windowDidBecomeKey();
    select("Tickers");
    Answer failed("Could not rename Folder.", "Ok");
    // "Lower Thirds" exists already, so the rename must fail instead of merging into that folder
    // or replacing it.
    chooser.renameSelectedFolder("Lower Thirds");
    EXPECT_TRUE(failed.seen);
    EXPECT_EQ(children("Template Package"), (QStringList{"Lower Thirds", "Tickers", "notes.txt"}));
    // Looks inside the folder whose name was taken, to show that its content survived the attempt.
    EXPECT_TRUE(fs::exists(package() + "/Lower Thirds/Strap.jscomposition/config.xml"));

    select("Tickers");
    chooser.renameSelectedFolder("News");
    EXPECT_TRUE(fs::is_directory(package() + "/News"));
    EXPECT_EQ(children("Template Package"), (QStringList{"Lower Thirds", "News", "notes.txt"}));

    select("News");
    // The new folder goes below the selected one and is called "Unnamed".
    chooser.addFolder();
    EXPECT_TRUE(fs::is_directory(package() + "/News/Unnamed"));
    EXPECT_EQ(children("News"), QStringList{"Unnamed"});
}

TEST_F(TemplateChooser, CopyWritesTheSettingsAndHidesUncheckedPortsInTheCopyOnly) {
    const std::string strap = package() + "/Lower Thirds/Strap.jscomposition";
    const std::string picture = folder.file("elsewhere/logo.png");
    zuv::test::writeFile(picture, "png");
    // The ampersand has to be escaped in XML, so the copy must contain "&amp;".
    auto title = ZUVProjectAttribute::stringAttribute(std::string("Hello & welcome"), 2);
    auto size = ZUVProjectAttribute::doubleAttribute(2.5, 0, 10, 2);
    auto logo = ZUVProjectAttribute::stringAttribute(picture, 2);
    // The last member tells whether the port stays visible. "logo" matches no input of the
    // configuration, yet its picture still has to travel with the copy.
    const std::vector<TemplateChooserController::PortSetting> settings{
        {"title", title, false}, {"size", size, false}, {"logo", logo, true}};
    const std::string target = folder.file("Graphics/Welcome.jscomposition");
    fs::create_directories(folder.file("Graphics"));

    ASSERT_TRUE(chooser.doCopyTemplateAndAlterXML(strap, target, settings, false));
    const std::string copied = zuv::test::readFile(target + "/config.xml");
    EXPECT_NE(copied.find("<input key=\"title\" type=\"string\" hidden=\"1\">Hello &amp; welcome</input>"),
              std::string::npos) << copied;
    // An element with its own "hidden" keeps it.
    EXPECT_NE(copied.find("<input key=\"size\" type=\"double\" hidden=\"0\">2.5"), std::string::npos) << copied;
    EXPECT_EQ(zuv::test::readFile(strap + "/config.xml"), kConfig);
    EXPECT_EQ(zuv::test::readFile(target + "/info.txt"), "A name strap");
    EXPECT_EQ(zuv::test::readFile(target + "/logo.png"), "png"); // the dropped picture goes with the copy
    EXPECT_EQ(*logo->stringValue(), picture);                     // the operator's setting is left as it was

    // Into a repository the chooser asks first; "Cancel" leaves the copy.
    zuv::test::writeFile(target + "/mark", "kept");
    Answer question("Target File exists", "Cancel");
    EXPECT_FALSE(chooser.doCopyTemplateAndAlterXML(strap, target, {}, true));
    EXPECT_TRUE(question.seen);
    EXPECT_EQ(zuv::test::readFile(target + "/mark"), "kept");

    // A folder from the save panel (which asked already) is replaced without a question.
    Answer none("Target File exists", "Cancel");
    EXPECT_TRUE(chooser.doCopyTemplateAndAlterXML(strap, target, {}, false));
    // The timer of an Answer needs events to fire. Running them here lets it look for the question
    // and give up before seen is read.
    zuv::guitest::runEventsUntil([&] { return false; }, 0.1);
    EXPECT_FALSE(none.seen);
    EXPECT_FALSE(fs::exists(target + "/mark"));
    // Copied without settings, the new folder shows no trace of the hidden title from the earlier
    // copy: the target was replaced, not merged.
    EXPECT_EQ(zuv::test::readFile(target + "/config.xml").find("hidden=\"1\""), std::string::npos);
}

// The save panel of "Other..." answered by the test.
class PanelChooser : public TemplateChooserController {
  public:
    using TemplateChooserController::TemplateChooserController;
    // The path the panel returns; an empty one stands for a cancelled panel.
    std::string panelAnswer;
    // Counts the panels opened, to show which targets ask for a path at all.
    int panels = 0;

  protected:
    std::string chooseTargetPath(const std::string &) override {
        ++panels;
        return panelAnswer;
    }
};

TEST_F(TemplateChooser, ARepositoryTargetAsksBeforeReplacingAndOtherDoesNot) {
    const std::string repository = folder.file("Repository");
    fs::create_directories(repository + "/Welcome.jscomposition");
    zuv::test::writeFile(repository + "/Welcome.jscomposition/mark", "kept");
    // The repository list is shared by the process, so it is emptied before and after use.
    ZUVProjectResource::resetRepositories();
    ZUVProjectResource::addGraphicRepository(repository);
    PanelChooser panel(package());
    // The chooser took the repositories over when it was constructed, so they can be removed again
    // at once and do not reach other tests.
    ZUVProjectResource::resetRepositories();
    panel.windowDidBecomeKey();
    QComboBox *targets = panel.importTargetRepositoryPopup();
    // One repository and the two fixed entries that follow it.
    ASSERT_EQ(targets->count(), 3);
    EXPECT_EQ(targets->itemText(0).toStdString(), repository);
    EXPECT_EQ(targets->itemText(1), "Save to Template Package...");
    EXPECT_EQ(targets->itemText(2), "Other...");
    // The fixture's select() works on its own chooser, so this one's tree is addressed directly.
    panel.folderOutline()->setCurrentItem(
        panel.folderOutline()->findItems("Lower Thirds", Qt::MatchExactly | Qt::MatchRecursive).front());
    panel.templateTable()->selectRow(1); // "Strap" after "Plain"
    // Guards the row number used above: were the order to change, the test would stop here instead
    // of importing another template.
    ASSERT_EQ(fs::path(panel.selectedCompositionPath()).stem(), "Strap");

    targets->setCurrentIndex(0);
    Answer question("Target File exists", "Cancel");
    EXPECT_FALSE(panel.doImport("Welcome"));
    EXPECT_TRUE(question.seen);
    EXPECT_TRUE(fs::exists(repository + "/Welcome.jscomposition/mark"));

    targets->setCurrentIndex(2);
    // The same folder that was refused a moment ago, now reached by way of the panel, so the way
    // chosen is the sole difference.
    panel.panelAnswer = repository + "/Welcome.jscomposition";
    Answer none("Target File exists", "Cancel");
    EXPECT_TRUE(panel.doImport("Welcome"));
    zuv::guitest::runEventsUntil([] { return false; }, 0.1);
    EXPECT_FALSE(none.seen);
    // One panel after two imports: the import into the repository did not open one.
    EXPECT_EQ(panel.panels, 1);
    EXPECT_FALSE(fs::exists(repository + "/Welcome.jscomposition/mark"));
    EXPECT_EQ(zuv::test::readFile(repository + "/Welcome.jscomposition/info.txt"), "A name strap");

    panel.panelAnswer.clear(); // cancelled panel: nothing happens
    EXPECT_FALSE(panel.doImport("Welcome"));
    EXPECT_EQ(panel.panels, 2);
}

TEST_F(TemplateChooser, TheTargetSheetCopiesIntoAPackageFolderWithTheDescription) {
    chooser.windowDidBecomeKey();
    select("Lower Thirds");
    chooser.templateTable()->selectRow(1);
    ASSERT_EQ(fs::path(chooser.selectedCompositionPath()).stem(), "Strap");
    // Chosen by its text, since its index depends on how many repositories are listed before it.
    chooser.importTargetRepositoryPopup()->setCurrentText("Save to Template Package...");
    auto title = ZUVProjectAttribute::stringAttribute(std::string("Evening"), 2);
    const std::vector<TemplateChooserController::PortSetting> settings{{"title", title, false}};
    QTreeWidget *targets = chooser.folderOutlineTargetSelector();
    auto target = [&](const QString &name) {
        const QList<QTreeWidgetItem *> found = targets->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    };
    // Folders only: neither templates nor plain files are targets.
    ASSERT_NE(target("Tickers"), nullptr);
    EXPECT_EQ(target("notes.txt"), nullptr);
    EXPECT_EQ(target("Strap.jscomposition"), nullptr);

    // The code is what the sheet ends with, 1 for OK and 0 for Cancel; a null folder means that
    // the case selects none.
    const struct {
        int code;
        const char *name;
        const char *folder;
        bool copied;
    } cases[] = {
        {0, "News", "Tickers", false},      // cancelled
        {1, "News", nullptr, false},        // no folder chosen
        {1, "", "Tickers", false},          // no name
        {1, "../Escape", "Tickers", false}, // not one plain name
        {1, "News", "Tickers", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        chooser.descriptionTextView()->setPlainText("Evening news strap");
        // False here does not mean failure: doImport() merely opens the sheet, and the copy is
        // made when the sheet ends.
        EXPECT_FALSE(chooser.doImport(c.name, settings)); // the sheet makes the copy
        EXPECT_TRUE(chooser.folderChooserWindow()->isVisible());
        EXPECT_TRUE(chooser.isFolderSelectForTarget());
        EXPECT_EQ(chooser.templateTargetNameFieldTP()->text(), c.name);
        // The first case selects "Tickers" and the second selects nothing, so the second also
        // shows that a choice is not carried over from one sheet to the next.
        if (c.folder) targets->setCurrentItem(target(c.folder));
        // An alert is due for an unusable name when the sheet was confirmed with a folder.
        // Cancelling, or choosing no folder, ends without one.
        const bool refused = c.code == 1 && c.folder && std::string(c.name) != "News";
        std::optional<Answer> refusal;
        // Built in place, since the timer keeps the address of this object; moving a finished
        // Answer in would leave the timer pointing at the old one.
        if (refused) refusal.emplace("Could not import Template", "Ok");
        EXPECT_EQ(chooser.TPTargetPanelDidEnd(c.code), c.copied);
        EXPECT_FALSE(chooser.folderChooserWindow()->isVisible());
        if (refusal) EXPECT_TRUE(refusal->seen);
    }
    // From inside "Tickers" the name "../Escape" would lead one level up, to Escape.jscomposition
    // in the package itself, so that is where a stray copy is looked for.
    EXPECT_FALSE(fs::exists(package() + "/Escape.jscomposition"));
    const std::string copy = package() + "/Tickers/News.jscomposition";
    // The text typed into the sheet becomes the copy's info.txt, while the template keeps its own.
    EXPECT_EQ(zuv::test::readFile(copy + "/info.txt"), "Evening news strap");
    EXPECT_EQ(zuv::test::readFile(package() + "/Lower Thirds/Strap.jscomposition/info.txt"), "A name strap");
    EXPECT_NE(zuv::test::readFile(copy + "/config.xml").find("hidden=\"1\">Evening</input>"), std::string::npos);
    // Back from the sheet: the next activation leaves the tree as it is.
    EXPECT_TRUE(chooser.isFolderSelectForTarget());
    // The first activation after the sheet clears the flag and leaves the selection in the tree
    // alone.
    chooser.windowDidBecomeKey();
    EXPECT_FALSE(chooser.isFolderSelectForTarget());
    EXPECT_NE(chooser.folderOutline()->currentItem(), nullptr);

    // A package folder that holds the name asks first.
    EXPECT_FALSE(chooser.doImport("News", settings));
    // News.jscomposition is in this folder since the last case above, so the same import now meets
    // an existing target.
    targets->setCurrentItem(target("Tickers"));
    Answer question("Target File exists", "Cancel");
    EXPECT_FALSE(chooser.TPTargetPanelDidEnd(1));
    EXPECT_TRUE(question.seen);
}

TEST(TemplateSettingsRows, ControlWidthAndPictureBoxHeight) {
    const struct {
        double inspector, width;
    } widths[] = {{400, 165}, {300, 260 * 0.5467}, {40, 0}};
    for (const auto &c : widths) EXPECT_DOUBLE_EQ(TemplateChooserController::controlWidth(c.inspector), c.width);
    const struct {
        double width, pictureWidth, pictureHeight, height;
    } boxes[] = {{165, 100, 100, 165}, {165, 400, 40, 42}, {165, 200, 100, 82.5}, {165, 0, 0, 42}};
    for (const auto &c : boxes)
        EXPECT_DOUBLE_EQ(TemplateChooserController::imageBoxHeight(c.width, c.pictureWidth, c.pictureHeight), c.height);
}

TEST(TemplateEye, DrawsTheEyeOfItsStateAtTheRightEdgeDimmedWhenDisabled) {
    QImage open(6, 15, QImage::Format_ARGB32), closed(6, 15, QImage::Format_ARGB32);
    open.fill(QColor(255, 0, 0));
    closed.fill(QColor(0, 0, 255));
    // The eye pictures are static and shared by every eye in the process, so they are kept here
    // and put back at the end.
    const QImage savedOpen = ZUVCheckboxCustomIcon::eyeImage(), savedClosed = ZUVCheckboxCustomIcon::eyeClosedImage();
    ZUVCheckboxCustomIcon::setEyeImages(open, closed);
    ZUVCheckboxCustomIcon eye;
    eye.resize(19, 18);
    const struct {
        bool checked, enabled;
        // The colour expected at the right for an enabled eye; the disabled row is checked by its
        // mixed colour instead.
        QColor right;
    } cases[] = {{true, true, QColor(255, 0, 0)},
                 {false, true, QColor(0, 0, 255)},
                 {true, false, QColor(255, 255, 255)}};
    for (const auto &c : cases) {
        eye.setBoolValue(c.checked);
        eye.setEnabled(c.enabled);
        QImage picture(eye.size(), QImage::Format_ARGB32);
        picture.fill(Qt::white);
        // Empty render flags leave out the widget's window background, so what the eye does not
        // paint keeps the white filled in above.
        eye.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
        // The eye is 6 wide in a widget of 19, so at the right edge it covers x from 13 to 18: 16
        // lies within it and 5 well outside.
        const QColor right = picture.pixelColor(16, 7), left = picture.pixelColor(5, 7);
        EXPECT_EQ(left, QColor(Qt::white)); // only the picture, at the right edge
        if (c.enabled) {
            EXPECT_EQ(right, c.right);
        } else { // 0.3 of red over white
            EXPECT_NEAR(right.red(), 255, 2);
            // Green is 0 in the picture and 255 behind it, so at an opacity of 0.3 it becomes 0.7
            // * 255 = 178.5; red is 255 in both and stays.
            EXPECT_NEAR(right.green(), 178, 3);
        }
    }
    ZUVCheckboxCustomIcon::setEyeImages(savedOpen, savedClosed);
}

TEST_F(TemplateChooser, AClosedEyeOfAnInspectorRowHidesThePortInTheCopy) {
    auto title = ZUVProjectAttribute::stringAttribute(std::string("Closed"), 2);
    auto size = ZUVProjectAttribute::doubleAttribute(4, 0, 10, 2);
    InspectorItemVisibleFlag titleRow({}, title, "title"), sizeRow({}, size, "size");
    ZUVCheckboxCustomIcon titleEye, sizeEye;
    titleEye.setBoolValue(false);
    sizeEye.setBoolValue(true);
    // A row is given the eye itself, not a flag; settingsOfItems() reads the eye's state when it
    // is called.
    titleRow.setVisible(&titleEye);
    sizeRow.setVisible(&sizeEye);
    const auto settings = TemplateChooserController::settingsOfItems({&titleRow, &sizeRow});
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_FALSE(settings[0].visible);
    EXPECT_TRUE(settings[1].visible);
    const std::string target = folder.file("Copy.jscomposition");
    ASSERT_TRUE(chooser.doCopyTemplateAndAlterXML(package() + "/Lower Thirds/Strap.jscomposition", target, settings,
                                                  false));
    const std::string copied = zuv::test::readFile(target + "/config.xml");
    EXPECT_NE(copied.find("<input key=\"title\" type=\"string\" hidden=\"1\">Closed</input>"), std::string::npos)
        << copied;
    // The open eye adds nothing: the input keeps the hidden="0" it came with.
    EXPECT_NE(copied.find("<input key=\"size\" type=\"double\" hidden=\"0\">4"), std::string::npos) << copied;
}

// A template the settings page can show: a script and the inputs of its configuration.
std::string makeTemplate(const std::string &folder, const std::string &inputs) {
    // The script does nothing but define render(); these tests look at the inputs, not at a
    // picture the template draws.
    zuv::test::writeFile(folder + "/composition.js", "function render() {}\n");
    zuv::test::writeFile(folder + "/config.xml", "<config><inputs>" + inputs + "</inputs></config>");
    return folder;
}

QStringList groupTitles(const ZUVInspectorView &inspector) {
    QStringList titles;
    for (const ZUVInspectorGroup *group : inspector.groups()) titles << group->title();
    return titles;
}

// The settings page of the first template in the package's "Settings" folder.
void showSettingsOfFirstTemplate(TemplateChooserController &chooser) {
    // Builds the tree, so the "Settings" folder must be on disk before this call; otherwise the
    // search below finds nothing to take the first of.
    chooser.windowDidBecomeKey();
    chooser.folderOutline()->setCurrentItem(
        chooser.folderOutline()->findItems("Settings", Qt::MatchExactly | Qt::MatchRecursive).front());
    chooser.templateTable()->selectRow(0);
    chooser.doNextPage();
}

class SettingsPage : public TemplateChooser {
  protected:
    // The template is written before the chooser looks at the package. A failed assertion ends
    // this helper but not the test that called it.
    void open(const std::string &inputs) {
        makeTemplate(package() + "/Settings/Card.jscomposition", inputs);
        showSettingsOfFirstTemplate(chooser);
        ASSERT_TRUE(chooser.isSettingsPageShown());
    }
    InspectorItemVisibleFlag *row(const std::string &key) const {
        // The row belongs to the chooser and is valid until the chooser builds its rows again;
        // null means that no row has the key.
        for (const auto &item : chooser.items())
            if (item->key() == key) return item.get();
        return nullptr;
    }
};

TEST_F(SettingsPage, PortsAreGroupedByCategoryWithoutHiddenAndCustomInterfacePorts) {
    const struct {
        const char *inputs;
        QStringList groups;
        std::vector<std::string> rows;
    } cases[] = {
        {"<input key=\"title\" name=\"Title\" type=\"string\">Hello</input>"
         "<input key=\"size\" name=\"Size\" type=\"double\" min=\"0\" max=\"10\">2</input>",
         {"Input Ports"},
         {"size", "title"}},
        {"<input key=\"title\" name=\"Title\" type=\"string\" category=\"\">Hello</input>"
         "<input key=\"tint\" name=\"Tint\" type=\"color\" category=\"Colours\">#FF0000</input>"
         "<input key=\"secret\" name=\"Secret\" type=\"string\" hidden=\"1\">x</input>"
         "<input key=\"CIpanel\" name=\"Panel\" type=\"string\">y</input>",
         {"Input Ports", "Colours", "Custom Interface"},
         {"tint", "title"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inputs);
        // Takes the chooser back to its starting state, since the loop uses the same one for both
        // cases.
        chooser.initTemplateChooser();
        fs::remove_all(package() + "/Settings");
        open(c.inputs);
        EXPECT_EQ(groupTitles(*chooser.inspectorView()), c.groups);
        std::vector<std::string> keys;
        for (const auto &item : chooser.items()) keys.push_back(item->key());
        // Compares which rows exist, not the order they are listed in.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.rows);
        EXPECT_EQ(chooser.windowTitle(), "Template Package - Card");
        // The template's own name is offered as the name of the copy.
        EXPECT_EQ(chooser.templateTargetNameField()->text(), "Card");
    }
    chooser.doPrevPage();
    EXPECT_TRUE(chooser.isFolderPageShown());
    EXPECT_EQ(chooser.windowTitle(), "Template Package");
}

TEST_F(SettingsPage, APictureGetsABoxOfItsProportionsInTheControlsWidth) {
    const std::string card = package() + "/Settings/Card.jscomposition";
    QImage square(100, 100, QImage::Format_RGB32), banner(400, 40, QImage::Format_RGB32);
    square.fill(Qt::red);
    banner.fill(Qt::blue);
    fs::create_directories(card + "/images");
    ASSERT_TRUE(square.save(QString::fromStdString(card + "/images/square.png")));
    ASSERT_TRUE(banner.save(QString::fromStdString(card + "/images/banner.png")));
    // Three kinds of value: a path relative to the template, a bare file name that has to be
    // searched for, and text that names no file.
    open("<input key=\"logo\" name=\"Logo\" type=\"string\">images/square.png</input>"
         "<input key=\"band\" name=\"Band\" type=\"string\">banner.png</input>" // found below the template
         "<input key=\"title\" name=\"Title\" type=\"string\">no such file</input>");
    const struct {
        const char *key;
        int height;
        const char *size;
    } pictures[] = {{"logo", 165, "100 x 100 px"}, {"band", 42, "400 x 40 px"}};
    // With the control 165 wide, the square gets 165 * 100 / 100 = 165, and the banner's 165 * 40
    // / 400 = 16.5 is raised to the minimum of 42.
    for (const auto &c : pictures) {
        SCOPED_TRACE(c.key);
        auto *item = dynamic_cast<InspectorImageItem *>(row(c.key));
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->sunkenView(), nullptr);
        EXPECT_EQ(item->sunkenView()->width(), 165);
        EXPECT_EQ(item->sunkenView()->height(), c.height);
        EXPECT_EQ(item->imageView()->parentWidget(), item->sunkenView());
        EXPECT_NE(item->visible(), nullptr);
        bool labelled = false;
        // The label with the size lies beside the sunken view, not in it, so the children of their
        // common parent are searched.
        for (QObject *child : item->sunkenView()->parentWidget()->children())
            if (auto *label = dynamic_cast<ZUVTextLabel *>(child)) labelled = labelled || label->label() == c.size;
        EXPECT_TRUE(labelled);
    }
    // A value that names no file is a plain row.
    ASSERT_NE(row("title"), nullptr);
    EXPECT_EQ(dynamic_cast<InspectorImageItem *>(row("title")), nullptr);
    EXPECT_NE(row("title")->visible(), nullptr);
}

TEST_F(SettingsPage, EditsDropsAndClosedEyesGoIntoTheCopyOnly) {
    const std::string card = package() + "/Settings/Card.jscomposition";
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::red);
    fs::create_directories(card + "/images");
    ASSERT_TRUE(square.save(QString::fromStdString(card + "/images/square.png")));
    open("<input key=\"title\" name=\"Title\" type=\"string\">Hello</input>"
         "<input key=\"size\" name=\"Size\" type=\"double\" min=\"0\" max=\"10\">2</input>"
         "<input key=\"logo\" name=\"Logo\" type=\"string\">images/square.png</input>");
    // Read after open(), which writes the file, and compared at the end to show that the template
    // did not change.
    const std::string config = zuv::test::readFile(card + "/config.xml");
    ASSERT_NE(row("title"), nullptr);
    ASSERT_NE(row("size"), nullptr);
    auto *logo = dynamic_cast<InspectorImageItem *>(row("logo"));
    ASSERT_NE(logo, nullptr);

    // An edit reaches the node being shown.
    auto edited = row("size")->attribute()->copy();
    edited->setDoubleValue(7.5);
    // Reports an edit the way the inspector does, with a changed copy of the attribute and the
    // nodes it applies to.
    chooser.inspectorItem(row("size"), *edited, row("size")->nodes(), false);
    EXPECT_DOUBLE_EQ(chooser.nodes().front()->attributeForKey("size")->doubleValue(), 7.5);
    // A picture dropped from elsewhere.
    const std::string dropped = folder.file("elsewhere/mark.png");
    fs::create_directories(folder.file("elsewhere"));
    ASSERT_TRUE(square.save(QString::fromStdString(dropped)));
    chooser.imageDropped(*logo->imageView(), {dropped});
    // Until the import, the setting holds the full path of the dropped file.
    EXPECT_EQ(*chooser.nodes().front()->attributeForKey("logo")->stringValue(), dropped);
    // The title's eye closed.
    row("title")->visible()->setBoolValue(false);

    const std::string repository = folder.file("Repository");
    fs::create_directories(repository);
    // Put straight into the pop-up, which spares the test the shared repository list.
    chooser.importTargetRepositoryPopup()->insertItem(0, QString::fromStdString(repository));
    chooser.importTargetRepositoryPopup()->setCurrentIndex(0);
    chooser.templateTargetNameField()->setText("Evening");
    // Without arguments the name comes from the text field and the settings come from the rows
    // with their eyes.
    ASSERT_TRUE(chooser.doImport());
    const std::string copy = repository + "/Evening.jscomposition";
    const std::string copied = zuv::test::readFile(copy + "/config.xml");
    EXPECT_NE(copied.find("<input key=\"title\" name=\"Title\" type=\"string\" hidden=\"1\">Hello</input>"),
              std::string::npos) << copied;
    EXPECT_NE(copied.find("key=\"size\" name=\"Size\" type=\"double\" min=\"0\" max=\"10\">7.5"),
              std::string::npos) << copied;
    // In the copy the full path has become a bare file name, since the picture now lies next to
    // the configuration.
    EXPECT_NE(copied.find(">mark.png</input>"), std::string::npos) << copied;
    // Closing the title's eye must not hide its neighbour.
    EXPECT_EQ(copied.find("hidden=\"1\">7.5"), std::string::npos) << copied;
    EXPECT_TRUE(fs::exists(copy + "/mark.png"));
    EXPECT_EQ(zuv::test::readFile(card + "/config.xml"), config); // the template is left as it was
}

// Opening in the animation tool, with the tool's start recorded.
class EdgeChooser : public TemplateChooserController {
  public:
    using TemplateChooserController::TemplateChooserController;
    std::vector<std::string> opened;

  protected:
    // Records the path instead of starting a program; true reports that the tool was started.
    bool openWithApplication(const std::string &path) override {
        opened.push_back(path);
        return true;
    }
};

TEST_F(SettingsPage, OpenInEdgeShowsOnlyWithTheToolAndOpensAWorkingCopysProject) {
    EdgeChooser edge(package());
    edge.setEdgeAppPath({});
    // isHidden() tells whether the button itself was hidden, so it works without the chooser's
    // window being on screen.
    EXPECT_TRUE(edge.openInEdgeButton()->isHidden());
    edge.setEdgeAppPath("/usr/share/applications/animate.desktop");
    EXPECT_FALSE(edge.openInEdgeButton()->isHidden());

    const std::string card = makeTemplate(package() + "/Settings/Card.jscomposition",
                                          "<input key=\"title\" name=\"Title\" type=\"string\">Hello</input>");
    // The project lies in a folder named after the template; the next test has it at the top level
    // as composition.an.
    zuv::test::writeFile(card + "/Card/Card.an", "{}");
    showSettingsOfFirstTemplate(edge);
    edge.doOpenInEdge();
    ASSERT_EQ(edge.opened.size(), 1u);
    const fs::path working = edge.tmpProjectPath();
    EXPECT_EQ(working.filename(), "Card.jscomposition");
    EXPECT_NE(working.parent_path(), fs::path(package() + "/Settings"));
    // The folder around the working copy is open to its owner alone, with no rights for group or
    // others.
    EXPECT_EQ((fs::status(working.parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_EQ(edge.opened.front(), working.string() + "/Card/Card.an");
    // From here on the chooser works with the copy, so changes made in the tool do not reach the
    // template.
    EXPECT_EQ(edge.selectedCompositionPath(), working.string());

    // Back without a save: nothing is read again; the button stays off while the copy is edited.
    edge.windowDidBecomeKey();
    EXPECT_FALSE(edge.openInEdgeButton()->isEnabled());
    EXPECT_EQ(edge.opened.size(), 1u);
    // The test removes the working copy together with the folder made around it.
    fs::remove_all(working.parent_path());
}

TEST_F(SettingsPage, ASavedProjectReloadsTheConfigurationWithTheEditedValuesKept) {
    // Declared before the chooser, which keeps a pointer to its engine, so the chooser is
    // destroyed first.
    zuv::test::EngineFixture plugIns;
    ZUVProjectTimecode::fps25();
    ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn", "ScriptedGL"}), ZUVPLUGIN_NOERR);
    EdgeChooser edge(package());
    edge.setScriptPlugInEngine(&plugIns.engine);
    const std::string card = makeTemplate(package() + "/Settings/Card.jscomposition",
                                          "<input key=\"title\" name=\"Title\" type=\"string\">Hello</input>");
    // The tool's export declares a further port.
    zuv::test::writeFile(card + "/composition.js",
                         "function parseConfigXML(folder, fps) { return '<config><inputs>"
                         "<input key=\"title\" name=\"Title\" type=\"string\">Saved</input>"
                         "<input key=\"added\" name=\"Added\" type=\"string\">New</input>"
                         "</inputs></config>'; }\n");
    zuv::test::writeFile(card + "/composition.an", "{}");
    showSettingsOfFirstTemplate(edge);
    // The page was built from config.xml, which has the title alone; the script's second port must
    // not show yet.
    ASSERT_EQ(edge.items().size(), 1u);
    InspectorItemVisibleFlag *title = edge.items().front().get();
    auto edited = title->attribute()->copy();
    edited->setStringValue("Edited");
    edge.inspectorItem(title, *edited, title->nodes(), false);
    edge.doOpenInEdge();
    ASSERT_EQ(edge.opened.size(), 1u);
    const std::string working = edge.tmpProjectPath();
    EXPECT_EQ(edge.opened.front(), working + "/composition.an");

    edge.windowDidBecomeKey(); // not saved: nothing changes
    EXPECT_EQ(edge.items().size(), 1u);
    EXPECT_EQ(zuv::test::readFile(working + "/config.xml").find("added"), std::string::npos);

    // Ten seconds are added to the file's own time, so the project counts as saved without waiting
    // and without depending on how finely the file system keeps time.
    fs::last_write_time(working + "/composition.an",
                        fs::last_write_time(working + "/composition.an") + std::chrono::seconds(10));
    edge.windowDidBecomeKey();
    const std::string config = zuv::test::readFile(working + "/config.xml");
    // The script says "Saved" and the operator typed "Edited": the typed value is put back over
    // the newly read configuration.
    EXPECT_NE(config.find("key=\"title\" name=\"Title\" type=\"string\">Edited</input>"), std::string::npos)
        << config;
    EXPECT_NE(config.find("key=\"added\" name=\"Added\" type=\"string\">New</input>"), std::string::npos) << config;
    // Both eyes are open, so rewriting the configuration must not add a "hidden" attribute.
    EXPECT_EQ(config.find("hidden"), std::string::npos) << config;
    ASSERT_EQ(edge.items().size(), 2u);
    ASSERT_FALSE(edge.nodes().empty());
    EXPECT_EQ(*edge.nodes().front()->attributeForKey("title")->stringValue(), "Edited");
    EXPECT_NE(zuv::test::readFile(card + "/config.xml").find(">Hello<"), std::string::npos); // the template itself
    // Lets the chooser return to its start before the folder it was working in is deleted.
    edge.initTemplateChooser();
    fs::remove_all(fs::path(working).parent_path());
}

// The frame index a picture of a generated movie carries in its bars.
int frameIndexOf(const QImage &picture) {
    // Converted first, so that pixel() reads from one known format whatever the picture came in.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> bytes(size_t(argb.width()) * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // Rows are packed without padding, four bytes to a pixel: at a width of 128 the pixel
            // x = 2, y = 1 starts at (128 + 2) * 4 = 520.
            uint8_t *p = &bytes[(size_t(y) * argb.width() + x) * 4];
            // Written out as alpha, red, green, blue. QImage keeps a pixel as one 32-bit number,
            // whose bytes lie in reverse order on a little-endian machine, so its rows cannot be
            // passed on directly.
            p[0] = uint8_t(qAlpha(pixel));
            p[1] = uint8_t(qRed(pixel));
            p[2] = uint8_t(qGreen(pixel));
            p[3] = uint8_t(qBlue(pixel));
        }
    return zuv::media::test::frameIndexOfARGB(bytes.data(), size_t(argb.width()) * 4, argb.width(), argb.height());
}

TEST_F(SettingsPage, AMovieShowsItsMiddleFrameAndABrokenOneAnAlert) {
    const std::string card = package() + "/Settings/Card.jscomposition";
    zuv::media::test::MovieSpec spec;
    spec.width = 128;
    spec.height = 72;
    // An even count with a clear middle: 50 frames give frame 25, and the 20 of the second movie
    // give frame 10.
    spec.frames = 50;
    spec.bFrames = 0;
    std::string error;
    fs::create_directories(card + "/media");
    ASSERT_TRUE(zuv::media::test::makeMovie(card + "/media/clip.mov", spec, &error)) << error;
    spec.frames = 20;
    ASSERT_TRUE(zuv::media::test::makeMovie(folder.file("short.mov"), spec, &error)) << error;
    // Has a movie's extension but plain text inside, so it fails on loading and not on its name.
    zuv::test::writeFile(folder.file("broken.mov"), "no movie");
    open("<input key=\"clip\" name=\"Clip\" type=\"string\">media/clip.mov</input>");
    auto *clip = dynamic_cast<InspectorImageItem *>(row("clip"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(frameIndexOf(clip->imageView()->image()), 25);
    // 128 by 72 is 16:9, so the height is 165 * 72 / 128 = 92.8, rounded to 93.
    EXPECT_EQ(clip->sunkenView()->height(), 93); // 165 wide at 16:9

    // Dropping another movie replaces the shown picture as well as the value in the node.
    chooser.imageDropped(*clip->imageView(), {folder.file("short.mov")});
    EXPECT_EQ(frameIndexOf(clip->imageView()->image()), 10);
    EXPECT_EQ(*chooser.nodes().front()->attributeForKey("clip")->stringValue(), folder.file("short.mov"));

    Answer refusal("Could not load Movie", "Ok");
    // A null image is the result once the alert has been answered.
    EXPECT_TRUE(chooser.getImageFromMovie(folder.file("broken.mov")).isNull());
    EXPECT_TRUE(refusal.seen);
}

} // namespace
