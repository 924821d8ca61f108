// The template chooser on a generated template package, offscreen.
#include "TemplateChooserController.h"

#include "InspectorItemVisibleFlag.h"
#include "TemplatePackageDownload.h"
#include "ZUVCheckboxCustomIcon.h"
#include "ZUVGUITestSupport.h"
#include "ZUVProjectAttribute.h"
#include "ZUVProjectResource.h"
#include "ZUVTestSupport.h"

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

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

const char *const kConfig = "<config><inputs><input key=\"title\" type=\"string\">Old</input>"
                            "<input key=\"size\" type=\"double\" hidden=\"0\">1</input></inputs></config>";

// Answers the next window showing the message with the button; whether it came.
struct Answer {
    Answer(const QString &message, const QString &button) {
        QTimer::singleShot(0, [this, message, button] {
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
    TemplateChooser() {
        const std::string strap = package() + "/Lower Thirds/Strap.jscomposition";
        zuv::test::writeFile(strap + "/config.xml", kConfig);
        zuv::test::writeFile(strap + "/info.txt", "A name strap");
        fs::create_directories(strap + "/QuickLook");
        QImage poster(64, 64, QImage::Format_RGB32);
        poster.fill(QColor(200, 30, 40));
        poster.save(QString::fromStdString(strap + "/QuickLook/Thumbnail.png"));
        zuv::test::writeFile(package() + "/Lower Thirds/Plain.jscomposition/Plain/info.txt", "Plain text");
        fs::create_directories(package() + "/Tickers");
        zuv::test::writeFile(package() + "/notes.txt", "notes");
    }
    std::string package() const { return folder.file("Template Package"); }
    QTreeWidgetItem *folderItem(const QString &name) const {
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
        if (QTreeWidgetItem *item = folderItem(name))
            for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
        names.sort();
        return names;
    }

    zuv::test::TempFolder folder;
    TemplateChooserController chooser{folder.file("Template Package")};
};

TEST_F(TemplateChooser, BrowsesFoldersAndTheirTemplates) {
    chooser.windowDidBecomeKey();
    EXPECT_TRUE(chooser.templatePackageIsInstalled());
    EXPECT_TRUE(chooser.isFolderPageShown());
    EXPECT_FALSE(chooser.download().isRunning());
    EXPECT_EQ(children("Template Package"), (QStringList{"Lower Thirds", "Tickers", "notes.txt"}));
    EXPECT_TRUE(children("Lower Thirds").isEmpty()); // templates are not folders of the tree

    select("Lower Thirds");
    ASSERT_EQ(chooser.templates().size(), 2u);
    EXPECT_EQ(chooser.templateListReads(), 1);
    std::map<std::string, TemplateChooserController::TemplateRecord> byName;
    for (const auto &record : chooser.templates()) byName[fs::path(record.compositionPath).stem()] = record;
    EXPECT_EQ(byName["Strap"].posterframePath, package() + "/Lower Thirds/Strap.jscomposition/QuickLook/Thumbnail.png");
    EXPECT_EQ(byName["Strap"].description, "\nA name strap");
    EXPECT_EQ(byName["Plain"].posterframePath, TemplateChooserController::genericThumbnailPath());
    EXPECT_EQ(byName["Plain"].description, "\nPlain text");
    EXPECT_EQ(chooser.templateTable()->rowCount(), 2);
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
    fs::remove_all(package());
    fs::create_directories(package());
    chooser.windowDidBecomeKey();
    EXPECT_TRUE(chooser.templatePackageIsInstalled());
    EXPECT_FALSE(chooser.download().isRunning());
    EXPECT_TRUE(children("Template Package").isEmpty());
    ASSERT_NE(folderItem("Template Package"), nullptr);
}

TEST_F(TemplateChooser, TheRootIsNeitherRenamedNorRemoved) {
    chooser.windowDidBecomeKey();
    QTreeWidgetItem *root = folderItem("Template Package");
    EXPECT_FALSE(chooser.shouldEditItem(root));
    EXPECT_TRUE(chooser.shouldEditItem(folderItem("Tickers")));

    select("Template Package");
    Answer refused("Template Package Path cannot be removed.", "Ok");
    chooser.removeFolder();
    EXPECT_TRUE(refused.seen);
    EXPECT_TRUE(fs::is_directory(package() + "/Lower Thirds"));

    select("Template Package");
    chooser.renameSelectedFolder("Other");
    EXPECT_TRUE(fs::is_directory(package()));
    EXPECT_NE(folderItem("Template Package"), nullptr);

    select("Tickers");
    Answer erase("Delete Template Package Folder?", "Erase");
    chooser.removeFolder();
    EXPECT_TRUE(erase.seen);
    EXPECT_FALSE(fs::exists(package() + "/Tickers"));
    EXPECT_EQ(children("Template Package"), (QStringList{"Lower Thirds", "notes.txt"}));
}

TEST_F(TemplateChooser, RenamingToATakenNameFailsAndReReadsTheTree) {
    chooser.windowDidBecomeKey();
    select("Tickers");
    Answer failed("Could not rename Folder.", "Ok");
    chooser.renameSelectedFolder("Lower Thirds");
    EXPECT_TRUE(failed.seen);
    EXPECT_EQ(children("Template Package"), (QStringList{"Lower Thirds", "Tickers", "notes.txt"}));
    EXPECT_TRUE(fs::exists(package() + "/Lower Thirds/Strap.jscomposition/config.xml"));

    select("Tickers");
    chooser.renameSelectedFolder("News");
    EXPECT_TRUE(fs::is_directory(package() + "/News"));
    EXPECT_EQ(children("Template Package"), (QStringList{"Lower Thirds", "News", "notes.txt"}));

    select("News");
    chooser.addFolder();
    EXPECT_TRUE(fs::is_directory(package() + "/News/Unnamed"));
    EXPECT_EQ(children("News"), QStringList{"Unnamed"});
}

TEST_F(TemplateChooser, CopyWritesTheSettingsAndHidesUncheckedPortsInTheCopyOnly) {
    const std::string strap = package() + "/Lower Thirds/Strap.jscomposition";
    const std::string picture = folder.file("elsewhere/logo.png");
    zuv::test::writeFile(picture, "png");
    auto title = ZUVProjectAttribute::stringAttribute(std::string("Hello & welcome"), 2);
    auto size = ZUVProjectAttribute::doubleAttribute(2.5, 0, 10, 2);
    auto logo = ZUVProjectAttribute::stringAttribute(picture, 2);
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
    zuv::guitest::runEventsUntil([&] { return false; }, 0.1);
    EXPECT_FALSE(none.seen);
    EXPECT_FALSE(fs::exists(target + "/mark"));
    EXPECT_EQ(zuv::test::readFile(target + "/config.xml").find("hidden=\"1\""), std::string::npos);
}

// The save panel of "Other..." answered by the test.
class PanelChooser : public TemplateChooserController {
  public:
    using TemplateChooserController::TemplateChooserController;
    std::string panelAnswer;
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
    ZUVProjectResource::resetRepositories();
    ZUVProjectResource::addGraphicRepository(repository);
    PanelChooser panel(package());
    ZUVProjectResource::resetRepositories();
    panel.windowDidBecomeKey();
    QComboBox *targets = panel.importTargetRepositoryPopup();
    ASSERT_EQ(targets->count(), 3);
    EXPECT_EQ(targets->itemText(0).toStdString(), repository);
    EXPECT_EQ(targets->itemText(1), "Save to Template Package...");
    EXPECT_EQ(targets->itemText(2), "Other...");
    panel.folderOutline()->setCurrentItem(
        panel.folderOutline()->findItems("Lower Thirds", Qt::MatchExactly | Qt::MatchRecursive).front());
    panel.templateTable()->selectRow(1); // "Strap" after "Plain"
    ASSERT_EQ(fs::path(panel.selectedCompositionPath()).stem(), "Strap");

    targets->setCurrentIndex(0);
    Answer question("Target File exists", "Cancel");
    EXPECT_FALSE(panel.doImport("Welcome"));
    EXPECT_TRUE(question.seen);
    EXPECT_TRUE(fs::exists(repository + "/Welcome.jscomposition/mark"));

    targets->setCurrentIndex(2);
    panel.panelAnswer = repository + "/Welcome.jscomposition";
    Answer none("Target File exists", "Cancel");
    EXPECT_TRUE(panel.doImport("Welcome"));
    zuv::guitest::runEventsUntil([] { return false; }, 0.1);
    EXPECT_FALSE(none.seen);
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
        EXPECT_FALSE(chooser.doImport(c.name, settings)); // the sheet makes the copy
        EXPECT_TRUE(chooser.folderChooserWindow()->isVisible());
        EXPECT_TRUE(chooser.isFolderSelectForTarget());
        EXPECT_EQ(chooser.templateTargetNameFieldTP()->text(), c.name);
        if (c.folder) targets->setCurrentItem(target(c.folder));
        const bool refused = c.code == 1 && c.folder && std::string(c.name) != "News";
        std::optional<Answer> refusal;
        if (refused) refusal.emplace("Could not import Template", "Ok");
        EXPECT_EQ(chooser.TPTargetPanelDidEnd(c.code), c.copied);
        EXPECT_FALSE(chooser.folderChooserWindow()->isVisible());
        if (refusal) EXPECT_TRUE(refusal->seen);
    }
    EXPECT_FALSE(fs::exists(package() + "/Escape.jscomposition"));
    const std::string copy = package() + "/Tickers/News.jscomposition";
    EXPECT_EQ(zuv::test::readFile(copy + "/info.txt"), "Evening news strap");
    EXPECT_EQ(zuv::test::readFile(package() + "/Lower Thirds/Strap.jscomposition/info.txt"), "A name strap");
    EXPECT_NE(zuv::test::readFile(copy + "/config.xml").find("hidden=\"1\">Evening</input>"), std::string::npos);
    // Back from the sheet: the next activation leaves the tree as it is.
    EXPECT_TRUE(chooser.isFolderSelectForTarget());
    chooser.windowDidBecomeKey();
    EXPECT_FALSE(chooser.isFolderSelectForTarget());
    EXPECT_NE(chooser.folderOutline()->currentItem(), nullptr);

    // A package folder that holds the name asks first.
    EXPECT_FALSE(chooser.doImport("News", settings));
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
    const QImage savedOpen = ZUVCheckboxCustomIcon::eyeImage(), savedClosed = ZUVCheckboxCustomIcon::eyeClosedImage();
    ZUVCheckboxCustomIcon::setEyeImages(open, closed);
    ZUVCheckboxCustomIcon eye;
    eye.resize(19, 18);
    const struct {
        bool checked, enabled;
        QColor right;
    } cases[] = {{true, true, QColor(255, 0, 0)},
                 {false, true, QColor(0, 0, 255)},
                 {true, false, QColor(255, 255, 255)}};
    for (const auto &c : cases) {
        eye.setBoolValue(c.checked);
        eye.setEnabled(c.enabled);
        QImage picture(eye.size(), QImage::Format_ARGB32);
        picture.fill(Qt::white);
        eye.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
        const QColor right = picture.pixelColor(16, 7), left = picture.pixelColor(5, 7);
        EXPECT_EQ(left, QColor(Qt::white)); // only the picture, at the right edge
        if (c.enabled) {
            EXPECT_EQ(right, c.right);
        } else { // 0.3 of red over white
            EXPECT_NEAR(right.red(), 255, 2);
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
    EXPECT_NE(copied.find("<input key=\"size\" type=\"double\" hidden=\"0\">4"), std::string::npos) << copied;
}

} // namespace
