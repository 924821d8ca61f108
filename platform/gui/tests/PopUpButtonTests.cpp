// Pop-up buttons, the path they can show, and cells' settings carried over.
#include "platform/gui/ZUVCell.h"
#include "platform/gui/ZUVPopUpButton.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zuv::gui;

namespace {
// The count includes the fixed first item: 3 gives "Choose a folder…", "item 1" and "item 2".
struct PathPopUp {
    PopUpButton button;
    PathPopUp(int items) {
        button.addItemWithTitle("Choose a folder…");
        for (int i = 1; i < items; ++i) button.addItemWithTitle(QString("item %1").arg(i));
    }
};
// The hook is static, shared by every button, and the test's hook refers to local variables.
// Resetting it in a destructor covers the early return of a failed ASSERT as well.
struct HookReset {
    ~HookReset() { PopUpButton::setOpenPanelHook({}); }
};
} // namespace

TEST(PopUpButton, SelectionShowsOnTheButtonUnlessPullingDown) {
    PathPopUp p(3);
    EXPECT_EQ(p.button.indexOfSelectedItem(), 0);
    p.button.selectItemAtIndex(2);
    EXPECT_EQ(p.button.text(), "item 2");
    // Triggering the action, as a choice from the open menu would, must move the selection too.
    p.button.itemMenu()->actions()[1]->trigger();
    EXPECT_EQ(p.button.indexOfSelectedItem(), 1);
    p.button.setPullsDown(true);
    // Item 1 is still selected, but a button that pulls down shows item 0 as its title.
    EXPECT_EQ(p.button.text(), "Choose a folder…");
    p.button.selectItemAtIndex(7);
    // With three items, index 7 is out of range: the selection is cleared, not moved to the
    // nearest item.
    EXPECT_EQ(p.button.indexOfSelectedItem(), -1);
}

TEST(PopUpButton, SetPathAddsOrRetitlesItemOneAndNoneLeavesItemZero) {
    zuv::test::TempFolder folder;
    PathPopUp one(1);
    // Only item 0 exists, so the path is added as item 1 and selected.
    one.button.setPath(std::filesystem::path(folder.path()) / "clips");
    ASSERT_EQ(one.button.numberOfItems(), 2);
    EXPECT_EQ(one.button.itemAtIndex(1)->text(), "clips");
    EXPECT_EQ(one.button.indexOfSelectedItem(), 1);

    PathPopUp three(3);
    three.button.setPath(std::filesystem::path(folder.path()) / "news.xml");
    // Item 1 was already there and is retitled, so the count stays at 3.
    EXPECT_EQ(three.button.numberOfItems(), 3);
    EXPECT_EQ(three.button.itemAtIndex(1)->text(), "news.xml");
    three.button.setPath(std::nullopt);
    // Without a path everything after item 0 goes, "item 2" included.
    EXPECT_EQ(three.button.numberOfItems(), 1);
    EXPECT_EQ(three.button.indexOfSelectedItem(), 0);
    EXPECT_EQ(three.button.text(), "Choose a folder…");
}

TEST(PopUpButton, OpenPanelChoosesOrCancels) {
    HookReset reset;
    zuv::test::TempFolder folder;
    const std::string file = folder.file("playlist.xml");
    // The file has to exist before the panel selects it; the temporary stream closes it at the end
    // of the statement.
    std::ofstream(file) << "<playlist/>";
    PathPopUp p(2);
    QString title, accept;
    // The hook receives the panel already set up and answers in place of a person: its return
    // value counts as the dialog's result. The title and label are copied out because they are
    // checked after the call.
    PopUpButton::setOpenPanelHook([&](QFileDialog &panel) {
        title = panel.windowTitle();
        accept = panel.labelText(QFileDialog::Accept);
        EXPECT_TRUE(panel.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(panel.directory().absolutePath().toStdString(), folder.path());
        panel.selectFile(QString::fromStdString(file));
        return int(QDialog::Accepted);
    });
    const auto chosen = p.button.selectPathFromBasePath(folder.path(), false, {"xml"});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->filename(), "playlist.xml");
    EXPECT_EQ(title, "Choose a folder…");
    EXPECT_EQ(accept, "Choose");
    EXPECT_EQ(p.button.itemAtIndex(1)->text(), "playlist.xml");

    // Puts the selection on "Choose a folder…", as picking that item would, so that cancelling has
    // something to undo.
    p.button.selectItemAtIndex(0);
    PopUpButton::setOpenPanelHook([](QFileDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(p.button.selectPathFromBasePath(folder.path(), true, {}));
    EXPECT_EQ(p.button.indexOfSelectedItem(), 1); // the previous choice again
}

TEST(Cells, SettingsCarryOverAndButtonSettingsOnlyFromButtons) {
    ButtonCell plainSource;
    plainSource.tag = 42;
    plainSource.enabled = false;
    plainSource.alignment = Qt::AlignRight;
    plainSource.action = "play:";
    plainSource.title = "Play";
    plainSource.bezelStyle = 3;
    ButtonCell skinned;
    skinned.copyAttributesFromCell(plainSource);
    EXPECT_EQ(skinned.tag, 42);
    EXPECT_FALSE(skinned.enabled);
    EXPECT_EQ(skinned.alignment, Qt::AlignRight);
    EXPECT_EQ(skinned.action, "play:");
    EXPECT_EQ(skinned.title, "Play");
    EXPECT_EQ(skinned.bezelStyle, 3);

    Cell textCell;
    textCell.tag = 7;
    // The source is a plain Cell, so the shared settings such as the tag are copied, 42 becoming
    // 7, while the title from the first copy stays.
    skinned.copyAttributesFromCell(textCell);
    EXPECT_EQ(skinned.tag, 7);
    EXPECT_EQ(skinned.title, "Play"); // a plain cell has no button settings to give
}
